// Fuzz target: arbitrary file bytes through the source decoding and the parser, as the IDE loads
// and checks a program; also the parameter-hint scan over the same text.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>
#include <vector>

#include "uTextCodec.h"
#include "uVcSandbox.h"
#include "uVexoParser.h"

using namespace vexo;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string_view bytes(reinterpret_cast<const char*>(data), size);

    TTextEncoding enc;
    const std::string text = DecodeText(bytes, enc);
    // Saving in the encoding that was read and loading again must give the learner's text back.
    TTextEncoding again;
    if (DecodeText(EncodeText(text, enc), again) != text || again != enc) std::abort();

    const std::vector<std::string> lines = SplitLines(text);
    TSandboxBrixel sandbox;
    sandbox.OnMsg = [](const std::string&) {};
    TProgram prog;
    sandbox.AddFunctions(prog);
    TMessageLines errors, warnings;
    std::vector<int> lineNumbers;
    std::vector<TFunctionValue*> binCalls;
    const bool ok = ParseProgram(lines, prog, errors, warnings, &lineNumbers, &binCalls);
    if (ok != errors.empty()) std::abort();
    // Every message names a line of the source, counted from 1.
    for (const auto* list : {&errors, &warnings})
        for (const TMessageLine& m : *list)
            if (m.line < 1 || m.line > static_cast<int>(lines.size())) std::abort();
    // The word a hint underlines lies inside its line.
    for (const auto* list : {&errors, &warnings})
        for (const TMessageLine& m : *list) {
            if (m.word.empty()) continue;
            if (m.word.line > static_cast<int>(lines.size()) || m.word.from < 0 ||
                m.word.to > static_cast<int>(lines[static_cast<std::size_t>(m.word.line - 1)].size()))
                std::abort();
        }
    for (int n : lineNumbers)
        if (n < 0 || n >= static_cast<int>(lines.size())) std::abort();

    // The hint scan sees the text up to the caret; the end of the text is the hardest caret.
    std::string name;
    int argIndex = 0;
    if (findCallContext(text, name, argIndex) && argIndex < 0) std::abort();
    return 0;
}
