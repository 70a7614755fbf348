// vexo: checks and runs VexoCode files without a window, for teachers, scripts and tests.
#include <pthread.h>

#include <cstdint>
#include <cstdio>
#include <exception>
#include <iostream>
#include <map>
#include <string>
#include <vector>

#include "uTextCodec.h"
#include "uTickCount.h"
#include "uVcSandbox.h"
#include "uVexoParser.h"

namespace {

using namespace vexo;

// Room for the recursion of deeply nested trees; only the pages in use take memory.
constexpr std::size_t StackSize = std::size_t{64} << 20;

enum TExit : int { exOk = 0, exParse = 1, exUsage = 2, exRunError = 3, exFault = 4, exStepLimit = 5 };

const char* const HelpText =
    "vexo – prüft und startet VexoCode-Programme ohne Fenster.\n"
    "\n"
    "Aufruf:\n"
    "  vexo check [--hinweise] DATEI\n"
    "                            prüft DATEI wie \"Parse\" in der Entwicklungsumgebung\n"
    "  vexo run [OPTIONEN] DATEI prüft DATEI und führt das Programm bis zu seinem Ende aus\n"
    "  vexo --help               zeigt diese Hilfe\n"
    "\n"
    "Ausgabe:\n"
    "  Zuerst die Fehlerzeilen des Parsers, dann seine Warnungen, je eine Zeile.\n"
    "  Beim Ausführen dann, in ihrer Reihenfolge: der Text jedes message-Aufrufs,\n"
    "  Warnungen der Sandbox (\"Warnung: ...\") und Laufzeitfehler (\"Fehler in Zeile N: ...\").\n"
    "  Ein Rechenfehler (z. B. Division durch Null) beendet das Programm mit\n"
    "  \"Fehler in Zeile N: \" und seinem Text; N ist die Zeile der Anweisung.\n"
    "\n"
    "Option von check und run:\n"
    "  --hinweise        gibt unter einer Meldung des Parsers, wo er eine Vermutung hat, eine\n"
    "                    Zeile \"  Hinweis: \" mit dem vermutlich gemeinten Wort aus, und warnt\n"
    "                    vor Blöcken ohne ihr Ende (\"Warnung: Zeile N : while ohne endwhile\");\n"
    "                    ohne die Option bleibt die Ausgabe, wie sie war\n"
    "\n"
    "Optionen von run:\n"
    "  --trace           gibt vor jeder Anweisung \"@\" und die nächste Zeilennummer aus\n"
    "                    (\"@0\": keine Zeile)\n"
    "  --max-steps N     hält das Programm nach N Schritten an\n"
    "  --seed N          startet den Zufallsgenerator mit N, damit ein Lauf sich genau wiederholt\n"
    "  --keys LISTE      Tastendrücke, durch Kommas getrennt als SCHRITT:TASTE mit TASTE aus\n"
    "                    left, right, down, rotate; die Taste gilt vor dem SCHRITT-ten Schritt\n"
    "                    (gezählt ab 1) als zuletzt gedrückt\n"
    "  --tick-ms N       die Spieluhr geht je Schritt um N Millisekunden weiter statt mit der\n"
    "                    Wanduhr, damit zeitgesteuerte Programme sich genau wiederholen\n"
    "  --board           gibt nach dem Lauf das Spielfeld aus (eine Zeile je Reihe, oben zuerst)\n"
    "                    und die Zeile \"Level L, Punkte P, Reihen R\"\n"
    "\n"
    "Das Spielfeld hat 10 Spalten und 16 Reihen wie in der Entwicklungsumgebung.\n"
    "Dateien werden wie in der Entwicklungsumgebung gelesen: ein Byte-Order-Mark wählt UTF-8\n"
    "oder UTF-16; ohne ihn gilt gültiges UTF-8 als UTF-8, alles andere als Windows-1252.\n"
    "\n"
    "Rückgabewert:\n"
    "  0  das Programm endete von selbst oder mit exit (bei check: keine Fehler)\n"
    "  1  der Parser hat Fehler gemeldet\n"
    "  2  falscher Aufruf oder Datei nicht lesbar (Meldung auf der Standardfehlerausgabe)\n"
    "  3  ein Laufzeitfehler hat das Programm beendet\n"
    "  4  ein Rechenfehler hat das Programm beendet\n"
    "  5  die Schrittgrenze (--max-steps) hat das Programm beendet\n";

struct TOptions {
    bool run = false;
    bool hints = false;
    std::string file;
    bool trace = false;
    bool board = false;
    long long maxSteps = -1;
    bool seeded = false;
    std::uint32_t seed = 0;
    long long tickMs = -1;
    std::map<long long, TKey> keys;  // step (from 1) -> key
};

int usage(const std::string& msg) {
    std::cerr << "vexo: " << msg << "\n"
              << "Aufruf: vexo check [--hinweise] DATEI | vexo run [OPTIONEN] DATEI | vexo --help\n";
    return exUsage;
}

// A whole decimal number within [0, max]; false for anything else.
bool readCount(const std::string& text, unsigned long long max, unsigned long long& value) {
    if (text.empty() || text.size() > 20) return false;
    unsigned long long v = 0;
    for (char c : text) {
        if (c < '0' || c > '9') return false;
        unsigned d = static_cast<unsigned>(c - '0');
        if (v > (max - d) / 10) return false;
        v = v * 10 + d;
    }
    value = v;
    return true;
}

bool readKeys(const std::string& list, std::map<long long, TKey>& keys, std::string& error) {
    static const std::map<std::string, TKey> names = {
        {"left", kLeft}, {"right", kRight}, {"down", kDown}, {"rotate", kRotate}};
    std::size_t from = 0;
    while (from <= list.size()) {
        std::size_t comma = list.find(',', from);
        std::string item = list.substr(from, comma == std::string::npos ? std::string::npos : comma - from);
        std::size_t colon = item.find(':');
        unsigned long long step = 0;
        auto key = colon == std::string::npos ? names.end() : names.find(item.substr(colon + 1));
        if (colon == std::string::npos || !readCount(item.substr(0, colon), 1ULL << 62, step) || step == 0 ||
            key == names.end()) {
            error = "ungültiger Tastendruck \"" + item + "\" in --keys (erwartet SCHRITT:TASTE, TASTE aus left, right, down, rotate)";
            return false;
        }
        keys[static_cast<long long>(step)] = key->second;
        if (comma == std::string::npos) break;
        from = comma + 1;
    }
    return true;
}

// Reads the command line; false with exit code `code` when the run must not go on.
bool readOptions(const std::vector<std::string>& args, TOptions& o, int& code) {
    code = exOk;
    if (args.empty()) {
        code = usage("kein Befehl angegeben");
        return false;
    }
    if (args[0] == "--help" || args[0] == "-h") {
        std::cout << HelpText;
        return false;
    }
    if (args[0] != "check" && args[0] != "run") {
        code = usage("unbekannter Befehl \"" + args[0] + "\"");
        return false;
    }
    o.run = args[0] == "run";
    for (std::size_t i = 1; i < args.size(); ++i) {
        const std::string& a = args[i];
        bool isOption = a.size() > 1 && a[0] == '-';
        if (a == "--hinweise") {
            o.hints = true;
            continue;
        }
        if (isOption && !o.run) {
            code = usage("check kennt nur die Option --hinweise, nicht " + a);
            return false;
        }
        if (!isOption) {
            if (!o.file.empty()) {
                code = usage("mehr als eine Datei angegeben");
                return false;
            }
            o.file = a;
            continue;
        }
        if (a == "--trace") { o.trace = true; continue; }
        if (a == "--board") { o.board = true; continue; }
        if (a != "--max-steps" && a != "--seed" && a != "--tick-ms" && a != "--keys") {
            code = usage("unbekannte Option " + a);
            return false;
        }
        if (i + 1 >= args.size()) {
            code = usage("der Option " + a + " fehlt ihr Wert");
            return false;
        }
        const std::string& v = args[++i];
        unsigned long long n = 0;
        if (a == "--keys") {
            std::string error;
            if (!readKeys(v, o.keys, error)) {
                code = usage(error);
                return false;
            }
        } else if (a == "--seed") {
            if (!readCount(v, 0xFFFFFFFFULL, n)) {
                code = usage("--seed erwartet eine ganze Zahl von 0 bis 4294967295, nicht \"" + v + "\"");
                return false;
            }
            o.seeded = true;
            o.seed = static_cast<std::uint32_t>(n);
        } else {
            if (!readCount(v, 1ULL << 62, n)) {
                code = usage(a + " erwartet eine ganze Zahl ab 0, nicht \"" + v + "\"");
                return false;
            }
            (a == "--max-steps" ? o.maxSteps : o.tickMs) = static_cast<long long>(n);
        }
    }
    if (o.file.empty()) {
        code = usage("keine Datei angegeben");
        return false;
    }
    return true;
}

// The lines scripts have always read; with hints also the warnings about blocks left open, and
// each hint below its line.
void printMessages(const TMessageLines& lines, bool hints) {
    for (const TMessageLine& m : lines) {
        if (!hints && !m.classic) continue;
        std::cout << m.text << '\n';
        if (hints && !m.hint.empty()) std::cout << "  Hinweis: " << m.hint << '\n';
    }
}

int runFile(const TOptions& o) {
    std::vector<std::string> lines;
    TTextEncoding enc = TTextEncoding::utf8;
    std::string error;
    if (!ReadTextFile(o.file, lines, enc, error)) {
        std::cerr << "vexo: " << error << '\n';
        return exUsage;
    }

    // A virtual clock when asked for: it starts at 0 and advances by a fixed amount per step.
    // It must be in place before the board is sized, which starts the game clock.
    std::uint32_t virtualTicks = 0;
    if (o.run && o.tickMs >= 0) SetTickSource([&virtualTicks] { return virtualTicks; });
    struct TClockReset {
        bool active;
        ~TClockReset() { if (active) SetTickSource({}); }
    } clockReset{o.run && o.tickMs >= 0};

    TSandboxBrixel sandbox;
    sandbox.OnMsg = [](const std::string& msg) { std::cout << msg << '\n'; };
    sandbox.init(10, 16);  // the board size of the IDE's game view
    TProgram prog;
    sandbox.AddFunctions(prog);

    TMessageLines errors, warnings;
    bool ok = ParseProgram(lines, prog, errors, warnings);
    printMessages(errors, o.hints);
    printMessages(warnings, o.hints);
    if (!ok) return exParse;
    if (!o.run) return exOk;

    if (o.seeded) sandbox.seedRandom(o.seed);
    sandbox.setStd();

    bool runError = false;
    // Lines are followed only when they are printed; a fault asks the program for its line.
    if (o.trace) prog.OnLineNumber = [](TProgram*, int ind) { std::cout << '@' << ind + 1 << '\n'; };
    prog.OnCodeError = [&](TProgram*, int line, const std::string& msg) {
        runError = true;
        std::cout << "Fehler in Zeile " << line + 1 << ": " << msg << '\n';
    };

    int result = exOk;
    prog.Run();
    for (long long step = 1;; ++step) {
        if (o.maxSteps >= 0 && step > o.maxSteps) {
            result = exStepLimit;
            break;
        }
        if (!o.keys.empty())
            if (auto k = o.keys.find(step); k != o.keys.end()) sandbox.lKey = k->second;
        if (o.tickMs >= 0) virtualTicks += static_cast<std::uint32_t>(o.tickMs);
        bool more = false;
        try {
            more = prog.Next();
        } catch (const std::exception& fault) {
            // A raised fault leaves the statement current; the headless run ends with it.
            std::cout << "Fehler in Zeile " << prog.CurrentLine() + 1 << ": " << fault.what() << '\n';
            result = exFault;
            break;
        }
        if (!more) {
            result = runError ? exRunError : exOk;
            break;
        }
    }
    if (prog.State() == TProgramState::running) {
        prog.stop();
        prog.Finish();
    }

    if (o.board) {
        for (const std::string& row : sandbox.Field.StoreLines()) std::cout << row << '\n';
        std::cout << "Level " << sandbox.level << ", Punkte " << sandbox.points << ", Reihen " << sandbox.lines << '\n';
    }
    return result;
}

struct TMainCall {
    std::vector<std::string> args;
    int code = exOk;
};

void* mainThread(void* arg) {
    auto* call = static_cast<TMainCall*>(arg);
    TOptions o;
    int code = exOk;
    if (readOptions(call->args, o, code)) code = runFile(o);
    std::cout.flush();
    call->code = code;
    return nullptr;
}

}  // namespace

int main(int argc, char** argv) {
    std::ios::sync_with_stdio(false);
    TMainCall call;
    for (int i = 1; i < argc; ++i) call.args.emplace_back(argv[i]);
    // Programs may nest expressions and blocks deeply; the tree is built, run and freed by
    // recursive code, so the work runs on a thread with a generous stack.
    pthread_attr_t attr;
    pthread_attr_init(&attr);
    pthread_attr_setstacksize(&attr, StackSize);
    pthread_t thread;
    if (pthread_create(&thread, &attr, mainThread, &call) != 0) {
        mainThread(&call);
    } else {
        pthread_join(thread, nullptr);
    }
    pthread_attr_destroy(&attr);
    return call.code;
}
