// vexodoc: writes the built-in functions and environment values of the game sandbox as Markdown,
// keeps that part of the language guide in step with the sandbox, and extracts its examples.
#include <cstdio>
#include <fstream>
#include <iostream>
#include <sstream>
#include <string>
#include <vector>

#include "uVcSandbox.h"

namespace {

using namespace vexo;

const std::string BeginMark = "<!-- generated:begin -->";
const std::string EndMark = "<!-- generated:end -->";

const char* const Usage =
    "Aufruf: vexodoc                        gibt den erzeugten Teil aus\n"
    "        vexodoc --check DATEI          prüft, ob DATEI den erzeugten Teil unverändert enthält\n"
    "        vexodoc --update DATEI         ersetzt den erzeugten Teil in DATEI\n"
    "        vexodoc --snippets DATEI ORDNER  schreibt die Beispiele aus DATEI nach ORDNER\n";

// A table cell: a bar would end the cell early.
std::string cell(const std::string& text) {
    std::string out;
    for (char c : text) {
        if (c == '|') out += '\\';
        out += c;
    }
    return out;
}

// The functions and environment values, split as the help window splits them: a built-in
// without parameters that returns a value is an environment value, everything else a function.
std::string generate() {
    TSandboxBrixel sandbox;
    TProgram prog;
    sandbox.AddFunctions(prog);
    std::ostringstream functions, values;
    functions << "### Funktionen\n\n"
              << "| Aufruf | Bedeutung |\n"
              << "|---|---|\n";
    values << "### Umgebungswerte\n\n"
           << "Umgebungswerte sind Funktionen ohne Parameter, die den Zustand des Spiels liefern. Man ruft\n"
           << "sie mit leeren Klammern auf, zum Beispiel `int breite = zWidth();`.\n\n"
           << "| Name | Typ | Bedeutung |\n"
           << "|---|---|---|\n";
    TFunctionList& list = prog.FunctionList();
    for (int i = 0; i < list.Count(); ++i) {
        const TFunction* f = list.GetItems(i);
        const bool value = f->ReturnType() != TType::void_ && f->Parameter().Count() == 0;
        if (value)
            values << "| `" << f->Name() << "` | " << TypeName(f->ReturnType()) << " | " << cell(f->Comment()) << " |\n";
        else
            functions << "| `" << cell(f->Caption()) << "` | " << cell(f->Comment()) << " |\n";
    }
    return functions.str() + "\n" + values.str();
}

bool readFile(const std::string& name, std::string& text) {
    std::ifstream in(name, std::ios::binary);
    if (!in) return false;
    std::ostringstream s;
    s << in.rdbuf();
    text = s.str();
    return true;
}

// Finds the lines between the two marks: `from` is the first byte after the begin mark's line,
// `to` the first byte of the end mark.
bool findPart(const std::string& text, std::size_t& from, std::size_t& to) {
    std::size_t begin = text.find(BeginMark);
    if (begin == std::string::npos) return false;
    from = text.find('\n', begin);
    if (from == std::string::npos) return false;
    ++from;
    to = text.find(EndMark, from);
    return to != std::string::npos;
}

int check(const std::string& file, bool update) {
    std::string text;
    if (!readFile(file, text)) {
        std::cerr << "vexodoc: " << file << " ist nicht lesbar\n";
        return 2;
    }
    std::size_t from = 0, to = 0;
    if (!findPart(text, from, to)) {
        std::cerr << "vexodoc: " << file << " hat keine Zeilen " << BeginMark << " und " << EndMark << "\n";
        return 2;
    }
    const std::string part = generate();
    if (text.compare(from, to - from, part) == 0) return 0;
    if (!update) {
        std::cerr << "vexodoc: der erzeugte Teil von " << file << " weicht von der Sandbox ab.\n"
                  << "Neu schreiben mit: vexodoc --update " << file << "\n";
        return 1;
    }
    text.replace(from, to - from, part);
    std::ofstream out(file, std::ios::binary | std::ios::trunc);
    out << text;
    if (!out.flush()) {
        std::cerr << "vexodoc: " << file << " ist nicht schreibbar\n";
        return 2;
    }
    return 0;
}

// Writes every ```vexocode block as NN.vc; a ```ausgabe block right after it (only blank lines
// between) becomes NN.out, the output the example must produce.
int snippets(const std::string& file, const std::string& folder) {
    std::ifstream in(file, std::ios::binary);
    if (!in) {
        std::cerr << "vexodoc: " << file << " ist nicht lesbar\n";
        return 2;
    }
    std::vector<std::string> lines;
    for (std::string line; std::getline(in, line);) lines.push_back(line);
    int count = 0;
    auto block = [&](std::size_t& i, std::string& body) {
        for (++i; i < lines.size() && lines[i].rfind("```", 0) != 0; ++i) body += lines[i] + "\n";
    };
    for (std::size_t i = 0; i < lines.size(); ++i) {
        if (lines[i] != "```vexocode") continue;
        std::string code, output;
        block(i, code);
        std::size_t next = i + 1;
        while (next < lines.size() && lines[next].empty()) ++next;
        bool hasOutput = next < lines.size() && lines[next] == "```ausgabe";
        if (hasOutput) {
            i = next;
            block(i, output);
        }
        char name[16];
        std::snprintf(name, sizeof name, "%02d", ++count);
        std::ofstream(folder + "/" + name + ".vc", std::ios::binary) << code;
        if (hasOutput) std::ofstream(folder + "/" + name + ".out", std::ios::binary) << output;
    }
    if (count == 0) {
        std::cerr << "vexodoc: " << file << " enthält keine ```vexocode-Blöcke\n";
        return 1;
    }
    return 0;
}

}  // namespace

int main(int argc, char** argv) {
    std::vector<std::string> args(argv + 1, argv + argc);
    if (args.empty()) {
        std::cout << generate();
        return 0;
    }
    if (args.size() == 2 && (args[0] == "--check" || args[0] == "--update")) return check(args[1], args[0] == "--update");
    if (args.size() == 3 && args[0] == "--snippets") return snippets(args[1], args[2]);
    std::cerr << Usage;
    return 2;
}
