// Tests of the similarity check: what the tokens ignore, copies told from independent solutions
// on the fixtures, the start code left out, the index of earlier years, and the pair in the report.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "CheckTestSupport.h"
#include "uClassCheck.h"
#include "uTaskReport.h"
#include "uTextCodec.h"

namespace vexo {
namespace {

std::vector<std::string> File(const std::string& path) {
    std::vector<std::string> lines;
    TTextEncoding enc = TTextEncoding::utf8;
    std::string why;
    EXPECT_TRUE(ReadTextFile(path, lines, enc, why)) << why;
    return lines;
}

TEST(Tokens, NamesValuesCommentsAndLayoutDoNotCount) {
    struct Case {
        const char* a;
        const char* b;
        bool same;
    };
    const Case cases[] = {
        {"int zahl = 1;\nzahl = zahl + 1;", "int   n=42;   // anders\n  n = n+7;", true},
        {"message(\"Hallo\");", "message(\"Tschüss\" );", true},
        {"WHILE (true)\nendwhile", "while (kLeft)\nENDWHILE", true},
        {"x = 1; //!soft=1\ny = 2;", "y = 2;", true},
        {"// nur ein Kommentar\n\n", "", true},
        // The sandbox's functions cannot be renamed: they tell programs apart.
        {"message(x);", "setPoints(x);", false},
        {"x = a + b;", "x = a - b;", false},
        {"if (a <= b)\nendif", "if (a < b)\nendif", false},
    };
    for (const Case& c : cases)
        EXPECT_EQ(TokenizeSource(Lines(c.a)).codes == TokenizeSource(Lines(c.b)).codes, c.same) << c.a << "\n--\n" << c.b;
    // Each token knows where it stands, for marking it in the report.
    const TTokenized t = TokenizeSource(Lines("x = \"a b\";\n  f(x);"));
    ASSERT_EQ(t.places.size(), 9u);
    EXPECT_EQ(t.places[2].line, 0);
    EXPECT_EQ(t.places[2].begin, 4);
    EXPECT_EQ(t.places[2].end, 9);
    EXPECT_EQ(t.places[4].line, 1);
    EXPECT_EQ(t.places[4].begin, 2);
}

// The fixtures: six independent solutions of one task in different styles, a renamed copy
// (gustav of anton), a copy with its functions reordered and renamed (hanna of emre), and the
// start code alone (ida).
class Fixtures : public ::testing::Test {
protected:
    static std::vector<TSimilarPair> PairsOf(const std::string& folder, const std::vector<std::string>& startCode,
                                             std::vector<std::string>& names, const TSimilarityOptions& options = {}) {
        std::vector<std::string> problems;
        TSimilarityCheck check(options);
        check.SetStartCode(startCode);
        names.clear();
        for (const TSubmission& s : CollectSubmissions({folder}, problems)) {
            names.push_back(s.name);
            check.AddCurrent(File(s.path));
        }
        return check.Pairs(nullptr);
    }
};

TEST_F(Fixtures, CopiesScoreHighAndIndependentSolutionsStayBelowTheThreshold) {
    std::vector<std::string> names;
    const std::vector<TSimilarPair> pairs =
        PairsOf(SIMILARITY_FIXTURES "/abgaben", File(SIMILARITY_FIXTURES "/vorlage.vc"), names);
    ASSERT_EQ(pairs.size(), 2u);
    EXPECT_EQ(names[pairs[0].a] + " " + names[pairs[0].b], "anton.vc gustav.vc");
    EXPECT_GE(pairs[0].score, 0.95);
    EXPECT_EQ(names[pairs[1].a] + " " + names[pairs[1].b], "emre.vc hanna.vc");
    EXPECT_GE(pairs[1].score, 0.9);

    // Without a threshold: every independent pair scores well below the copies, and the start
    // code alone shares nothing with anyone.
    TSimilarityOptions all;
    all.threshold = 0;
    all.minShared = 1;
    for (const TSimilarPair& p : PairsOf(SIMILARITY_FIXTURES "/abgaben", File(SIMILARITY_FIXTURES "/vorlage.vc"), names, all)) {
        const std::string pair = names[p.a] + " " + names[p.b];
        EXPECT_EQ(pair.find("ida"), std::string::npos) << pair;
        if (pair != "anton.vc gustav.vc" && pair != "emre.vc hanna.vc") {
            EXPECT_LT(p.score, 0.7) << pair;
        }
    }
}

TEST_F(Fixtures, TheSmallClassOfTheCheckTestsHasNoPair) {
    std::vector<std::string> names;
    EXPECT_TRUE(PairsOf(CHECK_FIXTURES "/abgaben", {}, names).empty());
    ASSERT_EQ(names.size(), 7u);
}

TEST(StartCode, WhatTheTeacherHandedOutIsNoEvidence) {
    // Two learners who kept a long start code and added a little of their own.
    const std::vector<std::string> game = File(SOURCE_DIR "/examples/brixel.bxc");
    std::vector<std::string> a = game, b = game;
    a.push_back("message(\"fertig\");");
    b.insert(b.begin(), "int extra = 3;");
    for (bool withStart : {false, true}) {
        TSimilarityCheck check;
        if (withStart) check.SetStartCode(game);
        check.AddCurrent(a);
        check.AddCurrent(b);
        EXPECT_EQ(check.Pairs(nullptr).size(), withStart ? 0u : 1u);
        EXPECT_EQ(check.PrintsOf(game).empty(), withStart);
    }
}

TEST(EarlierYears, FoundThroughTheIndexAndWhatEveryoneSharedIsDropped) {
    const std::vector<std::string> anton = File(SIMILARITY_FIXTURES "/abgaben/anton.vc");
    const std::vector<std::string> berta = File(SIMILARITY_FIXTURES "/abgaben/berta.vc");
    const std::vector<std::string> cem = File(SIMILARITY_FIXTURES "/abgaben/cem.vc");
    TSimilarityCheck check;
    check.AddCurrent(anton);
    check.AddCurrent(berta);
    TEarlierIndex earlier;
    earlier.Add("2023/cem.vc", "", check.PrintsOf(cem));
    earlier.Add("2023/gustav.vc", "", check.PrintsOf(File(SIMILARITY_FIXTURES "/abgaben/gustav.vc")));
    // Berta's program was handed in by a dozen learners before: it is what the task makes
    // everyone write, and no one of them counts as her source.
    for (int i = 0; i < 12; ++i) earlier.Add("2022/" + std::to_string(i) + ".vc", "", check.PrintsOf(berta));
    earlier.Finish(check.Options());
    const std::vector<TSimilarPair> pairs = check.Pairs(&earlier);
    ASSERT_EQ(pairs.size(), 1u);
    EXPECT_TRUE(pairs[0].earlier);
    EXPECT_EQ(pairs[0].a, 0u);
    EXPECT_EQ(earlier.Entries()[pairs[0].b].name, "2023/gustav.vc");
    EXPECT_GE(pairs[0].score, 0.95);
}

TEST(Passages, SharedRunsAreFoundOnBothSidesAroundAnInsertion) {
    const std::string a =
        "int summe = 0;\nint i = 1;\nwhile (i <= 10)\n  summe = summe + i * i;\n  i = i + 1;\nendwhile\n"
        "message(\"Summe: \" + summe);\nsetPoints(summe);\nsetLines(i);\nsetLevel(summe div 2);";
    const std::string b =
        "int s = 0;\nint k = 1;\nwhile (k <= 10)\n  s = s + k * k;\n  k = k + 1;\nendwhile\n"
        "setLevel(99);\nsetLevel(98);\nsetLevel(97);\n"
        "message(\"S: \" + s);\nsetPoints(s);\nsetLines(k);\nsetLevel(s div 2);";
    TSimilarityOptions o;
    o.gram = 6;
    TSimilarityCheck check(o);
    const TTokenized ta = TokenizeSource(Lines(a)), tb = TokenizeSource(Lines(b));
    const std::vector<TPassage> passages = check.SharedPassages(ta, tb);
    ASSERT_EQ(passages.size(), 2u);
    for (const TPassage& p : passages) {
        ASSERT_EQ(p.aTo - p.aFrom, p.bTo - p.bFrom);
        for (std::size_t t = 0; t < p.aTo - p.aFrom; ++t) EXPECT_EQ(ta.codes[p.aFrom + t], tb.codes[p.bFrom + t]);
    }
    // The loop, then what follows the inserted lines: b's second passage starts on its line 10.
    EXPECT_EQ(ta.places[passages[0].aFrom].line, 0);
    EXPECT_EQ(tb.places[passages[1].bFrom].line, 9);
    EXPECT_EQ(passages[1].aTo, ta.codes.size());
}

TEST(Report, SimilarPairsListedAndShownSideBySide) {
    std::vector<std::string> problems;
    std::vector<TSubmission> subs = CollectSubmissions({SIMILARITY_FIXTURES "/abgaben"}, problems);
    TTask task;
    std::vector<TTaskError> errors;
    ASSERT_TRUE(LoadTask(SIMILARITY_FIXTURES "/primzahlen.aufgabe", task, errors) && LoadStartCode(task, errors));
    TSimilarityCheck check;
    check.SetStartCode(task.templateLines);
    std::vector<TSubmissionResult> results;
    for (const TSubmission& s : subs) {
        check.AddCurrent(File(s.path));
        TSubmissionResult r;
        r.name = s.name;
        r.path = s.path;
        results.push_back(r);
    }
    const std::vector<TSimilarPair> pairs = check.Pairs(nullptr);
    TReportExtras extras;
    extras.similarity = &check;
    extras.pairs = &pairs;

    const std::string table = TaskTable(task, results, extras);
    EXPECT_NE(table.find("\nÄhnliche Abgaben (Ähnlichkeit ab 70 %, ohne die Vorlage): 2 Paare\n"
                         "Ähnlichkeit  Abgabe    ähnlich zu\n"
                         "      100 %  anton.vc  gustav.vc\n"),
              std::string::npos)
        << table;

    const std::string html = TaskHtml(task, results, extras);
    const std::size_t view = html.find("<section id=\"paar1\"><h3>anton.vc und gustav.vc: 100 % ähnlich</h3>");
    ASSERT_NE(view, std::string::npos);
    const std::string pair = html.substr(view, html.find("<section id=\"paar2\"") - view);
    // Both sides, the shared passages marked in the same colour on each.
    EXPECT_NE(pair.find("<h4>anton.vc</h4>"), std::string::npos);
    EXPECT_NE(pair.find("<h4>gustav.vc</h4>"), std::string::npos);
    EXPECT_NE(pair.find("<mark class=\"p1\" title=\"gemeinsame Passage 2\">int wieVielePrim = 0;</mark>"), std::string::npos)
        << pair;
    EXPECT_NE(pair.find("<mark class=\"p1\" title=\"gemeinsame Passage 2\">int anzahl = 0;</mark>"), std::string::npos);
    // The start code's function head is no shared passage of the two: the mark begins after it.
    EXPECT_NE(pair.find("<span class=\"ln\"> 4</span> function <mark class=\"p0\""), std::string::npos) << pair;
}

}  // namespace
}  // namespace vexo
