// vexo: checks and runs VexoCode files without a window, for teachers, scripts and tests.
#include <unistd.h>

#include <atomic>
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <iostream>
#include <map>
#include <new>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include "uClassCheck.h"
#include "uEngineCompare.h"
#include "uHeadlessRun.h"
#include "uRunAsk.h"
#include "uRunRecord.h"
#include "uTaskReport.h"
#include "uTextCodec.h"
#include "uValueLimits.h"

namespace {

using namespace vexo;

// One string literal, joined by the compiler from adjacent pieces, so a line break appears only
// where a piece ends in \n. Nothing ties this text to the code: option names, ranges and exit
// codes are spelled again in readOptions and its helpers, so a change to either side has to be
// made by hand in the other.
const char* const HelpText =
    "vexo – prüft und startet VexoCode-Programme ohne Fenster.\n"
    "\n"
    "Aufruf:\n"
    "  vexo check [--hinweise] DATEI\n"
    "                            prüft DATEI wie \"Parse\" in der Entwicklungsumgebung\n"
    "  vexo run [OPTIONEN] DATEI prüft DATEI und führt das Programm bis zu seinem Ende aus\n"
    "  vexo pruefe [OPTIONEN] AUFGABE DATEI|ORDNER...\n"
    "                            prüft Abgaben gegen die Fälle einer Aufgabendatei (.aufgabe)\n"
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
    "  --engine=NAME     wie das Programm ausgeführt wird: vm (Vorgabe) übersetzt es und führt es\n"
    "                    schnell aus, baum geht es Anweisung für Anweisung durch wie bisher und\n"
    "                    dient als Vergleich; Ausgabe, Rückgabewert und Schritte sind bei beiden\n"
    "                    gleich. Auch \"--engine NAME\" und mit --replay erlaubt\n"
    "  --stop-on EREIGNIS\n"
    "                    beendet den Lauf nach der Anweisung, in der das EREIGNIS zuerst eintritt,\n"
    "                    gibt \"Angehalten nach Schritt S, Zeile Z: EREIGNIS\" aus und endet mit 6.\n"
    "                    EREIGNIS: reihe (Reihe gelöscht), punkte, reihen, level (Anzeige\n"
    "                    geändert), gelandet (Stein gelandet), neuer-stein, taste (das Programm\n"
    "                    liest eine gedrückte Taste), wert:NAME (Wert der Variablen NAME ändert\n"
    "                    sich); mehrere durch Kommas getrennt oder mit mehreren --stop-on\n"
  "  --record REC      schreibt eine Aufzeichnung des Laufs nach REC: Programmtext, Startwert\n"
    "                    des Zufalls, Tastendrücke, jede Ablesung der Spieluhr, die Optionen und\n"
    "                    die Zahl der Schritte (Format: docs/Aufzeichnung.md)\n"
    "  --replay REC      wiederholt den Lauf aus der Aufzeichnung REC genau: dieselbe Ausgabe und\n"
    "                    derselbe Rückgabewert, auch mit Wanduhr und ohne --seed; die Optionen\n"
    "                    kommen aus der Aufzeichnung, weitere außer --engine sind nicht erlaubt.\n"
    "                    Gehört REC zu einem anderen Programmtext als DATEI, ist sie beschädigt\n"
    "                    oder weicht der Lauf von ihr ab, gibt vexo nichts aus und endet mit 2\n"
    "  --code            führt das Programm nicht aus, sondern gibt nach den Zeilen des Parsers\n"
    "                    die Befehle aus, in die die vm es übersetzt: je Befehl eine Zeile mit\n"
    "                    seiner Nummer, seinem Namen und seinen Werten (Variablen mit Namen,\n"
    "                    Konstanten mit Wert, Zwischenwerte als %NUMMER), vor jeder Funktion ihr\n"
    "                    Kopf; zum Lesen, nicht für Skripte: das Format kann sich ändern. Außer\n"
    "                    --hinweise sind keine weiteren Optionen erlaubt\n"
    "  --woher NAME@SCHRITT\n"
    "                    fragt nach dem Lauf, woher der Wert der Variablen NAME nach dem SCHRITT-ten\n"
    "                    Schritt kommt, und folgt ihm zurück: je Glied eine Zeile \"Schritt S,\n"
    "                    Zeile Z: NAME = WERT\", zuerst der Schritt, der NAME den Wert gab, dann\n"
    "                    der Schritt, der die zuletzt beschriebene der dort gelesenen Variablen\n"
    "                    beschrieb, und so fort, bis eine Anweisung keine Variable mehr liest.\n"
    "                    NAME in einer Funktion als \"funktion.name\"; hinter dem Wert steht\n"
    "                    \" (Parameter beim Aufruf von F)\" für einen beim Aufruf gebundenen\n"
    "                    Parameter, \" (ref-Parameter, zurück aus F)\" für den Wert, den ein\n"
    "                    ref-Parameter am Ende des Aufrufs zurückschreibt, \" (ref-Argument von F)\"\n"
    "                    für eine eingebaute Funktion, \" (beim Aufruf von F angelegt)\" für ein\n"
    "                    noch nicht gesetztes result und \" (ohne Wert angelegt)\" für eine\n"
    "                    Deklaration ohne Wert. Schritt 0: vor der ersten Anweisung\n"
    "  --tiefe N         höchstens N Glieder für --woher (Vorgabe 20)\n"
    "  --meldepunkt ZEILE:AUSDRUCK\n"
    "                    wertet den AUSDRUCK jedes Mal aus, wenn die Anweisung in ZEILE ausgeführt\n"
    "                    wird, vor ihr, als stünde dort eine Meldung; der Programmtext bleibt, wie\n"
    "                    er ist. Je Treffer eine Zeile \"Schritt S, Zeile Z: AUSDRUCK = WERT\"\n"
    "                    (S: der Schritt, der die Anweisung ausführt; Texte in Anführungszeichen),\n"
    "                    nach allen Treffern je Meldepunkt \"Meldepunkt Zeile Z (AUSDRUCK): N\n"
    "                    Treffer\". Der Ausdruck sieht die Variablen der Zeile und darf field,\n"
    "                    stone, zWidth, zHeight, zPosX, zPosY und kLast lesen, aber weder das Spiel\n"
    "                    verändern noch Funktionen des Programms aufrufen; mehrfach erlaubt.\n"
    "                    Mit --woher oder --meldepunkt gibt vexo nur die Antworten aus (mit\n"
    "                    --replay, nachdem der Lauf sich als der aufgezeichnete erwiesen hat) und\n"
    "                    endet mit 0; mit --record, --trace, --board oder --engine=baum sind sie\n"
    "                    nicht erlaubt. Unbekannte Variable, Schritt hinter dem Lauf oder ein\n"
    "                    Ausdruck, der sich nicht übersetzen lässt: Meldung und Rückgabewert 2\n"
    "\n"
    "Das Spielfeld hat 10 Spalten und 16 Reihen wie in der Entwicklungsumgebung.\n"
    "Dateien werden wie in der Entwicklungsumgebung gelesen: ein Byte-Order-Mark wählt UTF-8\n"
    "oder UTF-16; ohne ihn gilt gültiges UTF-8 als UTF-8, alles andere als Windows-1252.\n"
    "\n"
    "Rückgabewert:\n"
    "  0  das Programm endete von selbst oder mit exit (bei check: keine Fehler)\n"
    "  1  der Parser hat Fehler gemeldet\n"
    "  2  falscher Aufruf, Datei nicht lesbar, Aufzeichnung nicht schreibbar oder nicht\n"
    "     abspielbar (Meldung auf der Standardfehlerausgabe)\n"
    "  3  ein Laufzeitfehler hat das Programm beendet\n"
    "  4  ein Rechenfehler hat das Programm beendet\n"
    "  5  die Schrittgrenze (--max-steps) hat das Programm beendet\n"
    "  6  ein Ereignis aus --stop-on hat den Lauf beendet\n"
    "\n"
    "pruefe führt jeden Fall der AUFGABE für jede Abgabe aus; ein ORDNER steht für alle Dateien\n"
    ".vc und .bxc darin und darunter. Jede Abgabe läuft in einem eigenen Prozess mit Grenzen für\n"
    "Schritte, Zeit und Speicher, so viele gleichzeitig wie Kerne da sind. Ausgegeben wird eine\n"
    "Tabelle mit einer Zeile je Abgabe: bestandene Fälle, Punkte (wenn die Aufgabe welche vergibt),\n"
    "Schritte, der erste nicht bestandene Fall und warum. Das Format der Aufgabendatei beschreibt\n"
    "docs/Aufgaben.md.\n"
    "\n"
    "Optionen von pruefe:\n"
    "  --csv DATEI       schreibt die Tabelle zusätzlich als CSV (Semikolon, UTF-8), hinten mit den\n"
    "                    Spalten für den Import von Noten: Kennung, Punkte je Fall, Punkte gesamt\n"
    "  --html DATEI      schreibt einen Bericht als HTML-Seite: oben ein Überblick über die Klasse,\n"
    "                    dann je Abgabe die Fälle mit Punkten, Hinweisen, erwarteter und erhaltener\n"
    "                    Ausgabe, die Fehler des Parsers und das Spielfeld als Bild\n"
    "  --vorher ALT.csv  vergleicht mit einer früheren CSV dieser Aufgabe: Tabelle, CSV und Bericht\n"
    "                    zeigen die Punkte vorher und die Änderung\n"
    "  --aehnlich        sucht Abgaben, die einander ähneln (Namen, Werte, Kommentare und die\n"
    "                    Vorlage der Aufgabe zählen nicht), und listet die Paare unter der Tabelle\n"
    "  --frueher ORDNER  vergleicht auch mit den Abgaben früherer Jahre in ORDNER (mit --aehnlich)\n"
    "  --schwelle N      Paare ab N Prozent Ähnlichkeit (Vorgabe 70)\n"
    "  --max-steps N     Schrittgrenze für Fälle ohne eigene \"Schrittgrenze\" (Vorgabe 1000000)\n"
    "  --seconds N       Zeitgrenze je Fall in Sekunden (Vorgabe 10)\n"
    "  --memory-mib N    Speichergrenze je Abgabe in MiB (Vorgabe 512)\n"
    "  --jobs N          so viele Abgaben gleichzeitig (Vorgabe: ein Prozess je Kern)\n"
    "\n"
    "Rückgabewert von pruefe:\n"
    "  0  jede Abgabe hat jeden Fall bestanden\n"
    "  1  mindestens eine Abgabe hat einen Fall nicht bestanden\n"
    "  2  falscher Aufruf, Aufgabendatei fehlerhaft (Zeilen DATEI:ZEILE: Meldung auf der\n"
    "     Standardfehlerausgabe), keine Abgabe gefunden, Bericht nicht schreibbar oder die\n"
    "     Tabelle von --vorher nicht lesbar\n";

// Filled once by readOptions and passed on as const afterwards. An empty string means "not given"
// for the names and paths, which is why readOptions refuses an empty value for the options that
// carry a file name.
struct TOptions {
    std::string command;
    std::string file;
    TRunOptions run;
    // readOptions lets at most one of these two be set, so runFile can test them one after the
    // other.
    std::string record, replay;
    // A run option other than --record and --replay, which a replay must not be given.
    std::string runOption;
    // --code: the compiled instructions instead of a run; `showCodeWith` is an option given with it.
    bool showCode = false;
    // Keeps the first such option by name, for the error message. --hinweise is not counted,
    // because listCode honours it.
    std::string showCodeWith;
    // --woher, --meldepunkt, --tiefe: questions asked of the run once it is over.
    TRunQuestions questions;
    // Needed beside questions.links, since the number alone does not show whether --tiefe was on
    // the command line.
    bool linksGiven = false;
    // pruefe
    std::vector<std::string> submissions;
    // `before` names a table from an earlier check and `earlier` a folder of older submissions;
    // the two serve different options, --vorher and --frueher.
    std::string csv, html, before, earlier;
    bool similar = false;
    int threshold = 0;  // percent; 0: not given
    // readOptions overwrites only the limits named on the command line; the others keep the
    // defaults of TCheckLimits.
    TCheckLimits limits;
};

// Returns the exit code as well as printing, so that a caller can write `code = usage(...)` and
// leave. The message goes to standard error, which keeps standard output free for results.
int usage(const std::string& msg) {
    std::cerr << "vexo: " << msg << "\n"
              << "Aufruf: vexo check [--hinweise] DATEI | vexo run [OPTIONEN] DATEI | vexo --help\n";
    return exUsage;
}

// Reads the command line; false with exit code `code` when the run must not go on.
bool readOptions(const std::vector<std::string>& args, TOptions& o, int& code) {
    // Set first because --help also returns false: main then ends with exOk, while each refusal
    // below replaces the value through usage().
    code = exOk;
    if (args.empty()) {
        code = usage("kein Befehl angegeben");
        return false;
    }
    // Recognised only as the first argument. In `vexo run --help` the word goes through the option
    // loop like any other and is refused as unknown.
    if (args[0] == "--help" || args[0] == "-h") {
        std::cout << HelpText;
        return false;
    }
    if (args[0] != "check" && args[0] != "run" && args[0] != "pruefe") {
        code = usage("unbekannter Befehl \"" + args[0] + "\"");
        return false;
    }
    o.command = args[0];
    const bool check = o.command == "check", run = o.command == "run", pruefe = o.command == "pruefe";
    // The one difference between check and run further on: both reach RunSource through runFile,
    // and with this flag false the program is parsed but not executed.
    o.run.run = run;
    for (std::size_t i = 1; i < args.size(); ++i) {
        const std::string& a = args[i];
        // A lone "-" is too short to be an option and is therefore taken as a file name.
        bool isOption = a.size() > 1 && a[0] == '-';
        if (a == "--hinweise" && (check || run)) {
            // Handled before the bookkeeping for --code below, so that the two can be combined.
            // For run it is still noted in runOption, which makes --replay refuse it.
            o.run.hints = true;
            // A recording holds no hints: a replay takes none either.
            if (run && o.runOption.empty()) o.runOption = a;
            continue;
        }
        // Every option of check has been dealt with by now, so the rest of the loop body sees
        // options of run and pruefe only.
        if (isOption && check) {
            code = usage("check kennt nur die Option --hinweise, nicht " + a);
            return false;
        }
        if (!isOption) {
            // The first plain argument becomes the task file and each later one a submission.
            // `pruefe a.aufgabe x.vc y.vc` gives file "a.aufgabe" and submissions "x.vc", "y.vc".
            // Options may stand between them.
            if (pruefe) {
                (o.file.empty() ? o.file : o.submissions.emplace_back()) = a;
                continue;
            }
            if (!o.file.empty()) {
                code = usage("mehr als eine Datei angegeben");
                return false;
            }
            o.file = a;
            continue;
        }
        if (run && a == "--code") {
            // Not checked against other options here, because they may still follow; that happens
            // after the loop.
            o.showCode = true;
            continue;
        }
        // Must stand before the branches that `continue`, otherwise --engine or --woher would slip
        // past the --code check. With `run --trace --code F` this holds "--trace", and the command
        // is refused after the loop.
        if (run && o.showCodeWith.empty()) o.showCodeWith = a;
        // The engine changes no line of the output, so a recording may be played on either.
        if (run && (a == "--engine" || a.rfind("--engine=", 0) == 0)) {
            std::string name;
            if (a == "--engine") {
                if (i + 1 >= args.size()) {
                    code = usage("der Option --engine fehlt ihr Wert");
                    return false;
                }
                // Moves the loop index onto the value, so that the next round does not take "vm"
                // or "baum" for a file name.
                name = args[++i];
            } else {
                // "--engine=" has 9 characters, so "--engine=vm" leaves "vm". "--engine=" alone
                // leaves an empty name, which is refused just below.
                name = a.substr(9);
            }
            // If the option is given more than once, the last one counts.
            if (name == "baum") o.run.engine = TEngineKind::tree;
            else if (name == "vm") o.run.engine = TEngineKind::vm;
            else {
                code = usage("--engine erwartet baum oder vm, nicht \"" + name + "\"");
                return false;
            }
            // Leaves before runOption is set; that is what permits --engine together with
            // --replay.
            continue;
        }
        // Questions to a run: allowed with a replay, which takes every other option from its recording.
        if (run && (a == "--woher" || a == "--meldepunkt" || a == "--tiefe")) {
            // The next argument is taken as the value whatever it looks like, even when it begins
            // with "-"; only the end of the command line counts as a missing value.
            if (i + 1 >= args.size()) {
                code = usage("der Option " + a + " fehlt ihr Wert");
                return false;
            }
            const std::string& v = args[++i];
            // A failure shows in either of two ways: a reader returns false, or a branch writes a
            // reason here itself. The test after the branches looks at both.
            std::string why;
            bool good = true;
            if (a == "--woher") {
                if (!o.questions.origin.empty()) why = "--woher ist mehrfach angegeben";
                else good = ReadOriginQuestion(v, o.questions.origin, o.questions.originStep, why);
            } else if (a == "--meldepunkt") {
                int line = 0;
                std::string expression;
                good = ReadMessagePoint(v, line, expression, why);
                // Points collect in the order of the command line, so --meldepunkt may be
                // repeated, while a second --woher is refused.
                if (good) o.questions.points.emplace_back(line, expression);
            } else {
                unsigned long long n = 0;
                // The upper bound keeps the cast to int below within range. Zero passes ReadCount
                // and has to be refused separately.
                if (!ReadCount(v, 1000000, n) || n == 0) why = "--tiefe erwartet eine ganze Zahl von 1 bis 1000000, nicht \"" + v + "\"";
                o.questions.links = static_cast<int>(n);
                o.linksGiven = true;
            }
            if (!good || !why.empty()) {
                code = usage(why);
                return false;
            }
            continue;
        }
        if (pruefe && a == "--aehnlich") {
            o.similar = true;
            continue;
        }
        // Reached only by options that have not left the loop body above, so the engine and the
        // questions are never noted. Only the first name is kept, as the one the refusal of
        // --replay will show.
        if (run && a != "--record" && a != "--replay" && o.runOption.empty()) o.runOption = a;
        if (run && a == "--trace") { o.run.trace = true; continue; }
        if (run && a == "--board") { o.run.board = true; continue; }
        // Lists the options that take a value, separately for each command, so `run --csv` is
        // unknown. A name added here also needs a branch of its own below: without one it ends in
        // the last else, where its value is read as a number and stored as a step limit.
        const bool known = a == "--max-steps" ||
                           (run && (a == "--seed" || a == "--tick-ms" || a == "--keys" || a == "--record" || a == "--replay" ||
                                    a == "--stop-on")) ||
                           (pruefe && (a == "--csv" || a == "--html" || a == "--seconds" || a == "--memory-mib" ||
                                       a == "--jobs" || a == "--vorher" || a == "--frueher" || a == "--schwelle"));
        if (!known) {
            code = usage("unbekannte Option " + a);
            return false;
        }
        if (i + 1 >= args.size()) {
            code = usage("der Option " + a + " fehlt ihr Wert");
            return false;
        }
        const std::string& v = args[++i];
        unsigned long long n = 0;
        if (a == "--record" || a == "--replay") {
            // A reference to the chosen member, so that the checks for a repeated and an empty
            // name serve both options and the assignment below lands in the right one.
            std::string& file = a == "--record" ? o.record : o.replay;
            if (!file.empty()) {
                code = usage(a + " ist mehrfach angegeben");
                return false;
            }
            if (v.empty()) {
                code = usage(a + " erwartet einen Dateinamen");
                return false;
            }
            file = v;
        } else if (a == "--stop-on") {
            std::vector<std::string> names;
            // Splits at commas and keeps empty parts. "reihe,level" finds the comma at 5, takes
            // "reihe", goes on at 6 and takes the rest, "level"; "reihe," yields "reihe" and an
            // empty name. A value without a comma gives one name.
            for (std::size_t from = 0;;) {
                const std::size_t comma = v.find(',', from);
                names.push_back(v.substr(from, comma == std::string::npos ? std::string::npos : comma - from));
                if (comma == std::string::npos) break;
                from = comma + 1;
            }
            std::string bad;
            if (!ReadStopEvents(names, bad)) {
                code = usage("unbekanntes Ereignis \"" + bad + "\" in --stop-on " + StopEventHint);
                return false;
            }
            // Appended rather than assigned, so several --stop-on options add up.
            o.run.stopOn.insert(o.run.stopOn.end(), names.begin(), names.end());
        } else if (a == "--keys") {
            std::string error;
            if (!ReadKeyList(v, o.run.keys, error)) {
                code = usage(error + " in --keys " + KeyListHint);
                return false;
            }
        } else if (a == "--seed") {
            // The bound is the largest 32-bit value, so the cast to std::uint32_t below loses
            // nothing.
            if (!ReadCount(v, 0xFFFFFFFFULL, n)) {
                code = usage("--seed erwartet eine ganze Zahl von 0 bis 4294967295, nicht \"" + v + "\"");
                return false;
            }
            // A separate flag, because 0 is a permitted seed and cannot stand for "none given".
            o.run.seeded = true;
            o.run.seed = static_cast<std::uint32_t>(n);
        } else if (a == "--csv" || a == "--html" || a == "--vorher" || a == "--frueher") {
            // An empty name would be indistinguishable from an option that was not given, and the
            // report or comparison would be dropped without a word.
            if (v.empty()) {
                code = usage(a + " erwartet einen Dateinamen");
                return false;
            }
            (a == "--csv" ? o.csv : a == "--html" ? o.html : a == "--vorher" ? o.before : o.earlier) = v;
        } else if (a == "--schwelle") {
            // Zero is refused because TOptions uses it for "not given"; accepted values are 1 to
            // 100.
            if (!ReadCount(v, 100, n) || n == 0) {
                code = usage("--schwelle erwartet eine ganze Zahl von 1 bis 100 (Prozent), nicht \"" + v + "\"");
                return false;
            }
            o.threshold = static_cast<int>(n);
        } else if (a == "--seconds" || a == "--memory-mib" || a == "--jobs") {
            if (!ReadCount(v, 1000000, n) || n == 0) {
                code = usage(a + " erwartet eine ganze Zahl von 1 bis 1000000, nicht \"" + v + "\"");
                return false;
            }
            if (a == "--seconds") o.limits.caseSeconds = static_cast<int>(n);
            else if (a == "--memory-mib") o.limits.memoryMiB = static_cast<int>(n);
            else o.limits.jobs = static_cast<unsigned>(n);
        } else {
            // The bound of 2 to the power of 62 fits in a signed 64-bit number, so the casts to
            // long long below cannot turn a count negative.
            if (!ReadCount(v, 1ULL << 62, n)) {
                code = usage(a + " erwartet eine ganze Zahl ab 0, nicht \"" + v + "\"");
                return false;
            }
            // --max-steps means different things: for run it limits the one run, for pruefe it is
            // the default for cases that set no limit of their own.
            if (a == "--tick-ms") o.run.tickMs = static_cast<long long>(n);
            else if (pruefe) o.limits.defaultMaxSteps = static_cast<long long>(n);
            else o.run.maxSteps = static_cast<long long>(n);
        }
    }
    // From here on come the rules between options. They wait until the loop is done, so the order
    // on the command line makes no difference.
    if (o.file.empty()) {
        code = usage(pruefe ? "keine Aufgabendatei angegeben" : "keine Datei angegeben");
        return false;
    }
    // Any counted option at all is refused, so --code with --record, --replay or a question ends
    // here and the checks below need not consider it.
    if (o.showCode && !o.showCodeWith.empty()) {
        code = usage("--code gibt nur die übersetzten Befehle aus; " + o.showCodeWith + " ist dabei nicht erlaubt");
        return false;
    }
    if (!o.replay.empty() && !o.record.empty()) {
        code = usage("--record und --replay schließen einander aus");
        return false;
    }
    if (o.linksGiven && o.questions.origin.empty()) {
        code = usage("--tiefe gehört zu --woher");
        return false;
    }
    if (o.questions.Any()) {
        // With both kinds of question present the message names --woher.
        const char* const asked = !o.questions.origin.empty() ? "--woher" : "--meldepunkt";
        // At most one clashing option is named, in this order: --record, --trace, --board. An
        // empty string means there is none.
        const std::string other = !o.record.empty() ? "--record" : o.run.trace ? "--trace" : o.run.board ? "--board" : "";
        if (o.run.engine == TEngineKind::tree) {
            code = usage(std::string(asked) + " braucht den Verlauf der übersetzten Engine (vm); mit --engine=baum geht das nicht");
            return false;
        }
        if (!other.empty()) {
            code = usage(std::string(asked) + " gibt nur die Antworten auf die Fragen an den Lauf aus; " + other +
                         " ist dabei nicht erlaubt");
            return false;
        }
    }
    // recordRun copies the step limit, the tick, trace and board into the recording but no stop
    // events, and replayRun sets none. A run that had been cut short by an event would go on past
    // that point when replayed.
    if (!o.record.empty() && !o.run.stopOn.empty()) {
        code = usage("--record zeichnet Läufe ohne --stop-on auf");
        return false;
    }
    // replayRun leaves hints off. Hint lines in the recorded output would be missing from the
    // replay, and both the line count and the checksum would differ.
    if (!o.record.empty() && o.run.hints) {
        code = usage("--record zeichnet Läufe ohne --hinweise auf");
        return false;
    }
    // runOption is empty if only --record, --replay, --engine, --code or questions were given. Of
    // these --record and --code have been ruled out above, so a replay may carry an engine and
    // questions.
    if (!o.replay.empty() && !o.runOption.empty()) {
        code = usage("--replay übernimmt die Optionen aus der Aufzeichnung; " + o.runOption + " ist dabei nicht erlaubt");
        return false;
    }
    // Without --aehnlich, checkClass never reads either value, so the options are refused instead
    // of being ignored.
    if (pruefe && !o.similar && (!o.earlier.empty() || o.threshold)) {
        code = usage(std::string(o.earlier.empty() ? "--schwelle" : "--frueher") + " gehört zu --aehnlich");
        return false;
    }
    if (pruefe && o.submissions.empty()) {
        code = usage("keine Abgabe angegeben (Dateien oder Ordner nach der Aufgabendatei)");
        return false;
    }
    return true;
}

// Holds the output of a replay until the run has proved to be the recorded one; large outputs
// go to a temporary file so that memory stays small.
class THeldOutput {
public:
    // The object owns the temporary file; std::tmpfile removes it once it is closed. Pass the
    // object by reference, as answerQuestions takes it, since a copy would close the same stream a
    // second time.
    ~THeldOutput() {
        if (spill) std::fclose(spill);
    }
    // The newline is added here, so callers pass bare lines. The size is tested after appending,
    // which means the buffer can exceed the limit by the length of one line.
    void Add(const std::string& line) {
        held += line;
        held += '\n';
        if (held.size() >= MemoryLimit) Spill();
    }
    // Ask this before Release. After a short write part of the text is gone, and what remains
    // would be printed with a gap.
    bool Ok() const { return ok; }
    // Writes everything held to standard output.
    void Release() {
        if (spill) {
            // Moves the tail still in memory behind the earlier blocks, so the file holds
            // everything in order. The rewind that follows is required as well: C demands
            // repositioning between writing to and reading from the same stream.
            Spill();
            std::rewind(spill);
            char buf[1 << 16];
            std::size_t n;
            while ((n = std::fread(buf, 1, sizeof buf, spill)) > 0) std::cout.write(buf, static_cast<std::streamsize>(n));
        }
        // Prints the whole text if no file was ever used. After a spill `held` is already empty,
        // so nothing appears twice.
        std::cout << held;
        held.clear();
    }

private:
    // 8 shifted left by 20 is 8388608 bytes, or 8 MiB.
    static constexpr std::size_t MemoryLimit = std::size_t{8} << 20;
    void Spill() {
        // Opens the file at the first need and tries only once. After a failure the buffer stays
        // above the limit, so every further Add comes here again, and `failed` keeps each of them
        // from trying to create a file.
        if (!spill && !failed) {
            spill = std::tmpfile();
            failed = spill == nullptr;
        }
        if (!spill) return;  // no temporary file: keep holding in memory
        // The buffer is cleared even after a short write, which keeps memory bounded. The loss is
        // remembered in `ok`, which is never set back to true.
        if (std::fwrite(held.data(), 1, held.size(), spill) != held.size()) ok = false;
        held.clear();
    }
    std::string held;
    std::FILE* spill = nullptr;
    bool failed = false;
    bool ok = true;
};

// Reports the reason itself, so a caller only has to return exUsage. The encoding that was found
// is not passed on, as the callers need just the decoded lines.
bool readSource(const std::string& file, std::vector<std::string>& lines) {
    TTextEncoding enc = TTextEncoding::utf8;
    std::string error;
    if (ReadTextFile(file, lines, enc, error)) return true;
    std::cerr << "vexo: " << error << '\n';
    return false;
}

// Prints the program's output as it comes, unlike replayRun, and builds the recording beside it.
// The result is the program's own exit code unless the recording cannot be written.
int recordRun(const TOptions& o, const std::vector<std::string>& lines) {
    // Writing the recording over the program would lose the program.
    std::error_code ec;
    // Compares the files behind the names, so "a.vc" and "./a.vc" are recognised as the same. If
    // the recording does not exist yet, the call reports an error through `ec` and returns false,
    // which is the normal case for a new name.
    if (std::filesystem::equivalent(o.record, o.file, ec)) {
        std::cerr << "vexo: die Aufzeichnung \"" << o.record << "\" würde das Programm überschreiben\n";
        return exUsage;
    }
    // Tried before the run, so that an unwritable name fails before any output; an earlier
    // recording under that name stays as it was until the run has ended.
    if (!std::ofstream(o.record, std::ios::binary | std::ios::app)) {
        std::cerr << "vexo: Aufzeichnung \"" << o.record << "\" nicht schreibbar\n";
        return exUsage;
    }
    TRunRecord r;
    // A copy, because `o` is const and the run needs a pointer to the place where its inputs are
    // collected. `r` has to outlive the RunSource call for that reason.
    TRunOptions run = o.run;
    run.record = &r.inputs;
    r.outputSum = ChecksumStart;
    const TRunOutcome outcome = RunSource(lines, run, [&](const std::string& line) {
        std::cout << line << '\n';
        // Each line is summed with its newline, starting from the sum so far, so the order of
        // lines counts too. replayRun must compute it in exactly the same way, or every replay
        // would be refused.
        r.outputSum = Checksum(line + '\n', r.outputSum);
        ++r.outputLines;
        return true;
    });
    r.source = lines;
    r.maxSteps = o.run.maxSteps;
    r.tickMs = o.run.tickMs;
    r.trace = o.run.trace;
    r.board = o.run.board;
    r.steps = outcome.steps;
    r.exitCode = outcome.exitCode;
    // Only now is an earlier recording under this name emptied. The probe above opened it for
    // appending, which creates a missing file but leaves existing content alone.
    std::ofstream rec(o.record, std::ios::binary | std::ios::trunc);
    rec << FormatRecord(r);
    // Closed before the test, because the last buffered bytes are written at that moment and a
    // full disk may show only then.
    rec.close();
    if (!rec) {
        std::cerr << "vexo: Aufzeichnung \"" << o.record << "\" nicht vollständig geschrieben\n";
        // Replaces the program's exit code although its output has already been printed: a caller
        // must not rely on the recording.
        return exUsage;
    }
    return outcome.exitCode;
}

// The answers of --woher / --meldepunkt, or why there are none.
int answerQuestions(THeldOutput& answers, bool answered, const std::string& why) {
    if (!answered) {
        std::cerr << "vexo: " << (why.empty() ? std::string("der Lauf ließ sich nicht befragen") : why) << '\n';
        return exUsage;
    }
    if (!answers.Ok()) {
        std::cerr << "vexo: die Antworten ließen sich nicht zwischenspeichern\n";
        return exUsage;
    }
    answers.Release();
    return exOk;
}

// A run asked about afterwards: its own output is not printed, only the answers (the parser's
// lines when the program does not parse).
int askRun(const TOptions& o, const std::vector<std::string>& lines) {
    TRunOptions run = o.run;
    THeldOutput answers;
    std::string why;
    // Stays false if atEnd is not called, for example when the program does not parse;
    // answerQuestions would then report a failure with its general text if `why` is empty.
    bool answered = false;
    run.atEnd = [&](const TRunSession& session) {
        answered = AskQuestions(session, o.questions, [&](const std::string& line) { answers.Add(line); }, why);
    };
    // The program's lines are dropped here. Parser messages are dropped with them and are
    // therefore printed from the outcome below.
    const TRunOutcome outcome = RunSource(lines, run, [](const std::string&) { return true; });
    if (outcome.exitCode == exParse) {
        for (const TMessageLine& m : outcome.parseErrors) {
            std::cout << m.text << '\n';
            if (o.run.hints && !m.hint.empty()) std::cout << "  Hinweis: " << m.hint << '\n';
        }
        return exParse;
    }
    return answerQuestions(answers, answered, why);
}

// Plays a recording and prints nothing until the run has matched it in steps, exit code and
// output. Each mismatch leaves through `refuse` with exUsage, so a script never gets partial
// output from a replay that failed.
int replayRun(const TOptions& o, const std::vector<std::string>& lines) {
    auto refuse = [&](const std::string& why) {
        std::cerr << "vexo: Aufzeichnung \"" << o.replay << "\" nicht abspielbar: " << why << '\n';
        return exUsage;
    };
    std::ifstream in(o.replay, std::ios::binary);
    if (!in) return refuse("nicht lesbar");
    // The extra parentheses around the first iterator are needed: without them C++ reads the line
    // as the declaration of a function.
    const std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    if (in.bad()) return refuse("nicht lesbar");
    TRunRecord r;
    std::string error;
    bool badVersion = false;
    if (!ParseRecord(text, r, error, badVersion)) return refuse(error);
    if (r.source != lines) {
        std::size_t at = 0;
        while (at < r.source.size() && at < lines.size() && r.source[at] == lines[at]) ++at;
        return refuse("sie gehört zu einem anderen Programmtext als " + o.file + " (erste Abweichung in Zeile " +
                      std::to_string(at + 1) + ")");
    }

    // Starts from defaults, not from o.run: apart from the engine everything comes from the
    // recording. A new option that influences the output has to be stored in recordRun and set
    // here too.
    TRunOptions run;
    run.engine = o.run.engine;
    run.trace = r.trace;
    run.board = r.board;
    run.maxSteps = r.maxSteps;
    run.tickMs = r.tickMs;
    run.replay = &r.inputs;
    // Kept apart because output and answers are alternatives: with questions the held output
    // serves only for the comparison and is thrown away.
    THeldOutput held, answers;
    std::string why;
    bool answered = false;
    if (o.questions.Any())
        run.atEnd = [&](const TRunSession& session) {
            answered = AskQuestions(session, o.questions, [&](const std::string& line) { answers.Add(line); }, why);
        };
    std::uint64_t sum = ChecksumStart, count = 0;
    const TRunOutcome outcome = RunSource(lines, run, [&](const std::string& line) {
        held.Add(line);
        sum = Checksum(line + '\n', sum);
        ++count;
        return true;
    });
    // Tested first, since it names the cause most precisely; a run that diverged would probably
    // also differ in steps or output and get a vaguer message.
    if (outcome.diverged) return refuse("der Lauf weicht von ihr ab (das Programm liest die Uhr anders oft)");
    if (outcome.steps != r.steps || outcome.exitCode != r.exitCode)
        return refuse("der Lauf weicht von ihr ab (" + std::to_string(outcome.steps) + " Schritte mit Rückgabewert " +
                      std::to_string(outcome.exitCode) + " statt " + std::to_string(r.steps) + " mit " +
                      std::to_string(r.exitCode) + ")");
    // The checksum catches changed text, the count a changed number of lines. Both cover what the
    // sink above received, newlines included.
    if (sum != r.outputSum || count != r.outputLines) return refuse("der Lauf weicht von ihr ab (andere Ausgabe)");
    if (!held.Ok()) return refuse("die Ausgabe ließ sich nicht zwischenspeichern");
    // Comes after all comparisons, so answers are given only about a run that proved to be the
    // recorded one.
    if (o.questions.Any()) return answerQuestions(answers, answered, why);
    held.Release();
    return outcome.exitCode;
}

// The parser's lines as `check` prints them, then the compiled instructions.
int listCode(const TOptions& o, const std::vector<std::string>& lines) {
    // Fresh options with running switched off; only the hints setting is carried over, as it is
    // the only option --code accepts.
    TRunOptions parseOnly;
    parseOnly.run = false;
    parseOnly.hints = o.run.hints;
    const TRunOutcome parsed = RunSource(lines, parseOnly, [](const std::string& line) {
        std::cout << line << '\n';
        return true;
    });
    // A program with parse errors has nothing to compile, so its exit code is returned and no
    // listing follows.
    if (parsed.exitCode != exOk) return parsed.exitCode;
    std::cout << CompiledListing(lines);
    return exOk;
}

// Serves both check and run. The special modes are tested in turn and the plain run is what
// remains. --replay must come before the questions, because replayRun answers them itself after
// verifying the run; the other way round the recording would be ignored.
int runFile(const TOptions& o) {
    std::vector<std::string> lines;
    if (!readSource(o.file, lines)) return exUsage;
    if (o.showCode) return listCode(o, lines);
    if (!o.record.empty()) return recordRun(o, lines);
    if (!o.replay.empty()) return replayRun(o, lines);
    if (o.questions.Any()) return askRun(o, lines);
    return RunSource(lines, o.run, [](const std::string& line) {
               std::cout << line << '\n';
               return true;
           }).exitCode;
}

bool writeReport(const std::string& file, const std::string& text) {
    // Binary mode writes the text byte for byte, with no conversion of line ends on any platform.
    std::ofstream f(file, std::ios::binary | std::ios::trunc);
    f << text;
    // Closing first brings errors of the final flush into the stream state, which the next line
    // tests.
    f.close();
    if (f) return true;
    std::cerr << "vexo: Bericht \"" << file << "\" nicht schreibbar\n";
    return false;
}

// Reads a submission for the similarity check; one that cannot be read, or is too large to be a
// learner's program, counts as empty.
std::vector<std::string> similaritySource(const std::string& path) {
    std::vector<std::string> lines;
    std::error_code ec;
    // The limit is 16 MiB, or 16777216 bytes. The size is asked before reading, so a huge file
    // costs no memory, and a file whose size cannot be found out is treated the same way.
    if (std::filesystem::file_size(path, ec) >= (std::uintmax_t{16} << 20) || ec) return lines;
    TTextEncoding enc = TTextEncoding::utf8;
    std::string why;
    // Drops any lines that were already read before the failure, so that no half-read program is
    // compared.
    if (!ReadTextFile(path, lines, enc, why)) lines.clear();
    return lines;
}

// The earlier years' submissions in an index of fingerprints; a file that is also one of this
// year's is left out.
void indexEarlier(const std::string& folder, const std::vector<TSubmission>& current, const TSimilarityCheck& check,
                  TEarlierIndex& index) {
    std::error_code ec;
    std::vector<std::string> problems;
    std::vector<TSubmission> files = CollectSubmissions({folder}, problems);
    // Problems with single files are reported and the rest is still indexed; a missing folder has
    // already been refused by checkClass.
    for (const std::string& p : problems) std::cerr << "vexo: --frueher: " << p << '\n';
    // This year's files by their real place; the folder's files are below its real place.
    std::set<std::filesystem::path> mine;
    for (const TSubmission& s : current) mine.insert(std::filesystem::weakly_canonical(s.path, ec));
    // Resolved once for the whole folder. For each file below it a purely textual join and
    // normalisation is then enough, without another look at the disk.
    const std::filesystem::path root = std::filesystem::weakly_canonical(folder, ec);
    // Reading and fingerprinting is the work here; it is shared out over the cores.
    const unsigned workers = std::max(1u, std::thread::hardware_concurrency());
    // Sized for all files in advance, so each result has its own slot and the vector never grows
    // while workers are busy.
    std::vector<std::vector<std::uint64_t>> prints(files.size());
    std::vector<bool> skip(files.size(), false);
    std::atomic<std::size_t> next{0};
    auto work = [&] {
        // next++ hands every index to exactly one worker, and a fast worker simply takes more
        // files. A worker stops as soon as it draws an index past the end.
        for (std::size_t i; (i = next++) < files.size();) {
            if (mine.count((root / files[i].name).lexically_normal())) {
                skip[i] = true;
                continue;
            }
            prints[i] = check.PrintsOf(similaritySource(files[i].path));
        }
    };
    std::vector<std::thread> pool;
    // Counts from 1 because the calling thread works as well: with 8 cores 7 threads are started,
    // with one core none.
    for (unsigned w = 1; w < workers; ++w) pool.emplace_back(work);
    work();
    // All threads must be finished before the results are read below. A std::thread destroyed
    // without a join would also end the whole process.
    for (std::thread& t : pool) t.join();
    for (std::size_t i = 0; i < files.size(); ++i)
        if (!skip[i]) index.Add(files[i].name, files[i].path, prints[i]);
    // Called once, after the last Add. The files were added in list order by this thread alone, so
    // the order does not depend on which worker was faster.
    index.Finish(check.Options());
}

// Checks its inputs in order of cost: task file, old grades, folder of earlier years, submissions,
// own executable. All of these end with exUsage before a single submission has run.
int checkClass(const TOptions& o) {
#if defined(__EMSCRIPTEN__)
    // Each submission runs in a child process under limits, and WebAssembly has no processes.
    std::cerr << "vexo: pruefe braucht den nativen vexo, der jede Abgabe in einem eigenen Prozess prüft; "
                 "diese Ausgabe für Node kann nur check und run\n";
    return exUsage;
#endif
    TTask task;
    std::vector<TTaskError> taskErrors;
    // Errors in the task file, the start code included, come before anything runs.
    if (!LoadTask(o.file, task, taskErrors) || !LoadStartCode(task, taskErrors)) {
        for (const TTaskError& e : taskErrors) std::cerr << e.Format() << '\n';
        return exUsage;
    }
    TPreviousGrades before;
    if (!o.before.empty()) {
        std::string why;
        if (!LoadPreviousGrades(o.before, before, why)) {
            std::cerr << "vexo: --vorher \"" << o.before << "\": " << why << '\n';
            return exUsage;
        }
    }
    std::error_code ec;
    if (!o.earlier.empty() && !std::filesystem::is_directory(o.earlier, ec)) {
        std::cerr << "vexo: --frueher: \"" << o.earlier << "\" ist kein Ordner\n";
        return exUsage;
    }
    std::vector<std::string> problems;
    std::vector<TSubmission> submissions = CollectSubmissions(o.submissions, problems);
    // An unusable path does not stop the check as long as at least one submission was found.
    for (const std::string& p : problems) std::cerr << "vexo: " << p << '\n';
    if (submissions.empty()) {
        std::cerr << "vexo: keine Abgabe gefunden\n";
        return exUsage;
    }
    // This program starts itself again for the submissions; main recognises such a child by
    // IsChildMode.
    const std::string runner = OwnExecutable();
    if (runner.empty()) {
        std::cerr << "vexo: das eigene Programm ist nicht zu finden\n";
        return exUsage;
    }
    // The progress line is for a person watching; a redirected error stream stays clean.
    const bool progress = ::isatty(2) == 1;

    std::vector<TSubmissionResult> results =
        CheckClass(task, submissions, runner, o.limits, [&](std::size_t done, std::size_t total) {
            if (progress) std::cerr << "\rgeprüft: " << done << " von " << total << " Abgaben" << std::flush;
        });
    // Returns to the start of the line and erases it, so the table does not begin behind the
    // progress text.
    if (progress) std::cerr << "\r\033[K" << std::flush;
    // After the class check: a large index in this process would make every child's start dearer.
    TReportExtras extras;
    // `extras` holds pointers to locals of this function. They have to stay alive until the table
    // and both reports are built, and a null pointer means the feature was not asked for.
    if (!o.before.empty()) extras.before = &before;
    TSimilarityOptions similarOptions;
    // Converts percent to a fraction: 70 becomes 0.7. With 0, for "not given", the default of
    // TSimilarityOptions remains.
    if (o.threshold) similarOptions.threshold = o.threshold / 100.0;
    TSimilarityCheck similarity(similarOptions);
    TEarlierIndex earlier;
    std::vector<TSimilarPair> pairs;
    if (o.similar) {
        // Set before the first submission is added and before indexEarlier takes fingerprints, so
        // that the task's template is known to both sides of the comparison.
        similarity.SetStartCode(task.templateLines);
        // One call for each submission in list order. An unreadable file is added as an empty
        // program, so the positions stay in step with `submissions`.
        for (const TSubmission& s : submissions) similarity.AddCurrent(similaritySource(s.path));
        if (!o.earlier.empty()) {
            if (progress) std::cerr << "\rfrühere Abgaben werden gelesen …" << std::flush;
            indexEarlier(o.earlier, submissions, similarity, earlier);
            if (progress) std::cerr << "\r\033[K" << std::flush;
            extras.earlier = &earlier;
        }
        // extras.earlier is still null here without --frueher, and only this year's submissions
        // are compared with each other.
        pairs = similarity.Pairs(extras.earlier);
        extras.similarity = &similarity;
        extras.pairs = &pairs;
    }
    // Printed before the files are written, so the results are on screen even if a report cannot
    // be saved.
    std::cout << TaskTable(task, results, extras);
    bool written = true;
    // writeReport stands on the left of && so that it is called in any case: a CSV that failed
    // does not prevent the HTML report from being written, and one failure is enough to make
    // `written` false.
    if (!o.csv.empty()) written = writeReport(o.csv, TaskCsv(task, results, extras)) && written;
    if (!o.html.empty()) written = writeReport(o.html, TaskHtml(task, results, extras)) && written;
    // Takes precedence over the grading result: with an unwritable report the exit code is
    // exUsage, even if every submission passed.
    if (!written) return exUsage;
    for (const TSubmissionResult& r : results)
        if (!r.AllPassed(task)) return 1;
    return exOk;
}

}  // namespace

int main(int argc, char** argv) {
    // Has to come before any reading of options, because a child started by checkClass has
    // arguments of its own that readOptions would refuse.
    if (IsChildMode(argc, argv)) return ChildMain(argc, argv);
    // Speeds up std::cout by giving up its coupling to C stdio. Output must therefore not be mixed
    // with printf on the same stream; THeldOutput uses C files only for its temporary storage.
    std::ios::sync_with_stdio(false);
    // Skips the program name, so args[0] is the command.
    std::vector<std::string> args(argv + 1, argv + argc);
    int code = exOk;
    // Programs may nest expressions and blocks deeply; the tree is built, run and freed by
    // recursive code, so the work runs on a thread with a generous stack.
    RunWithLargeStack([&] {
        try {
            // Lives inside the try block: when memory runs out, its contents are released before
            // the handler prints its message.
            TOptions o;
            // When readOptions returns false it has already set `code`, to exOk after --help and
            // to exUsage after an error.
            if (readOptions(args, o, code)) code = o.command == "pruefe" ? checkClass(o) : runFile(o);
        } catch (const std::bad_alloc&) {
            // Outside a program's steps (those end the run themselves): said in German, not aborted.
            std::cout.flush();
            // Caught within the lambda, because an exception does not pass from one thread to
            // another by itself and would end the process if it left the thread.
            std::cerr << "vexo: " << kOutOfMemory << '\n';
            code = exFault;
        }
        std::cout.flush();
    });
    return code;
}
