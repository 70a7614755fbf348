// A text that would grow past its limit ends the run with the same fault on both engines, wherever
// the long text comes from; a text exactly at the limit is still a text.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "uHeadlessRun.h"
#include "uTextCodec.h"

namespace vexo {
namespace {

struct TLimitCase {
    const char* name;
    const char* start;     // the literal that is doubled 24 times
    const char* overflow;  // the statement after "voll"
    bool faults;
};

// "abcd" doubled 24 times is exactly 64 MiB. A quote stored as \" counts two bytes, so "\"\"" gets
// there too although it holds only half as many characters.
const TLimitCase cases[] = {
    {"OneMoreCharacter", R"("abcd")", R"(s = s + "x";)", true},
    {"NumberOnTheRight", R"("abcd")", "s = s + 1;", true},
    {"NumberOnTheLeft", R"("abcd")", "s = 1 + s;", true},
    {"EmptyTextAdded", R"("abcd")", R"(s = s + "";)", false},
    {"EscapesCountAsStored", R"("\"\"")", R"(s = s + "x";)", true},
    {"EscapesAddedToFullText", R"("abcd")", R"(s = s + "\n";)", true},
    // A text that is the value of a part of the expression grows in place.
    {"PartOfAnExpressionGrows", R"("abcd")", R"(s = s + "" + "x";)", true},
    {"NumberAddedToAPart", R"("abcd")", R"(s = s + "" + 1;)", true},
};

class TextLimit : public testing::TestWithParam<std::tuple<TLimitCase, TEngineKind>> {};

TEST_P(TextLimit, EndsTheRunBeforeTheTextGrows) {
    const auto& [c, engine] = GetParam();
    const std::string source = std::string("string s = ") + c.start + ";\nint i = 0;\nwhile (i < 24)\n" +
                               "  s = s + s;\n  i = i + 1;\nendwhile\nmessage(\"voll\");\n" + c.overflow +
                               "\nmessage(\"weiter\");\n";
    TRunOptions o;
    o.engine = engine;
    std::vector<std::string> lines;
    const TRunOutcome r = RunSource(SplitLines(source), o, [&](const std::string& l) {
        lines.push_back(l);
        return true;
    });
    if (c.faults) {
        EXPECT_EQ(lines, (std::vector<std::string>{"voll", "Fehler in Zeile 8: Text zu lang: mehr als 64 MiB"}));
        EXPECT_EQ(r.exitCode, exFault);
        EXPECT_FALSE(r.outOfMemory);
    } else {
        EXPECT_EQ(lines, (std::vector<std::string>{"voll", "weiter"}));
        EXPECT_EQ(r.exitCode, exOk);
    }
}

INSTANTIATE_TEST_SUITE_P(BothEngines, TextLimit,
                         testing::Combine(testing::ValuesIn(cases), testing::Values(TEngineKind::tree, TEngineKind::vm)),
                         [](const auto& info) {
                             return std::string(std::get<0>(info.param).name) +
                                    (std::get<1>(info.param) == TEngineKind::tree ? "_Baum" : "_Vm");
                         });

}  // namespace
}  // namespace vexo
