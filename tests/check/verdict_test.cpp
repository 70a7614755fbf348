// Tests of the verdicts: single cases judged in this process, the fixture class checked through
// child processes of vexo, a runner that hangs or crashes, and the CSV and HTML reports.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <fstream>
#include <string>
#include <vector>

#include "CheckTestSupport.h"
#include "uClassCheck.h"
#include "uTaskReport.h"

namespace vexo {
namespace {

// The first reason of judging `program` against the one case of `caseText`; empty when passed.
std::string Judge(const std::string& program, const std::string& caseText) {
    TTask task = Task("Aufgabe: t\nFall: f\n" + caseText);
    TCheckLimits limits;
    limits.maxOutputLines = 50;
    TCaseRun run = RunCase(Lines(program), task.cases.at(0), limits);
    TCaseVerdict v = JudgeCase(task.cases[0], run, limits);
    EXPECT_EQ(v.passed, v.reasons.empty());
    return v.reasons.empty() ? std::string() : v.reasons.front();
}

TEST(Verdict, EachExpectationPassesAndFailsWithItsReason) {
    const std::string count = "int i = 1;\nwhile (i <= 3)\n  message(i);\n  i = i + 1;\nendwhile\nsetPoints(7);";
    struct Case {
        const char* program;
        const char* expect;
        const char* reason;  // empty: passes
    };
    const std::string loop = "while (true)\n  int x = 1;\nendwhile";
    const Case cases[] = {
        {count.c_str(), "Ausgabe:\n| 1\n| 2\n| 3", ""},
        {count.c_str(), "Ausgabe:\n| 1\n| 2", "Ausgabe zu lang: Zeile 3 \"3\" ist zu viel"},
        {count.c_str(), "Ausgabe:\n| 1\n| 2\n| 3\n| 4", "Ausgabe zu kurz: Zeile 4 \"4\" fehlt"},
        {count.c_str(), "Ausgabe:\n| 1\n| 5\n| 3", "Ausgabe, Zeile 2: erwartet \"5\", erhalten \"2\""},
        {count.c_str(), "Enthält: 3\n| 1", ""},
        {count.c_str(), "Enthält: 4", "in der Ausgabe fehlt die Zeile \"4\""},
        {count.c_str(), "Punkte: 7\nLevel: 0\nReihen: 0", ""},
        {count.c_str(), "Punkte: 8", "Punkte 7 statt 8"},
        {count.c_str(), "Höchstens Schritte: 100", ""},
        {count.c_str(), "Höchstens Schritte: 5", "braucht mehr als 5 Schritte (erlaubt sind höchstens 5)"},
        {count.c_str(), "Rückgabewert: 5", "das Programm endet schon nach"},
        {count.c_str(), "Feld:\n| ..........\n| ..........", ""},
        {count.c_str(), "Feld:\n| #.........", "Spielfeld, Reihe 16 von oben: erwartet \"#.........\", erhalten \"..........\""},
        {loop.c_str(), "Schrittgrenze: 50", "Schrittgrenze von 50 Schritten erreicht"},
        {loop.c_str(), "Schrittgrenze: 50\nRückgabewert: 5", ""},
        {"message(1 div 0);", "", "Rechenfehler: Fehler in Zeile 1: Division durch Null"},
        {"message(1 div 0);", "Rückgabewert: 4", ""},
        {"int x = ;", "", "Parserfehler: Zeile 1 :"},
        {"int x = ;", "Rückgabewert: 1", ""},
        {"while (true)\n  message(\"x\");\nendwhile", "Rückgabewert: 5", "zu viel Ausgabe: mehr als 50 Zeilen"},
        {"message(kLast());\nmessage(kLast());", "Tasten: 2:left\nAusgabe:\n| kNone\n| kLeft", ""},
        {"message(1);", "Spielfeld: ja\nAusgabe:\n| 1", "Ausgabe zu lang: Zeile 2"},
    };
    for (const Case& c : cases) {
        std::string got = Judge(c.program, c.expect);
        if (c.reason[0] == '\0')
            EXPECT_EQ(got, "") << c.program << "\n--\n" << c.expect;
        else
            EXPECT_EQ(got.rfind(c.reason, 0), 0u) << c.program << "\n--\n" << c.expect << "\n-> " << got;
    }
}

TEST(Verdict, ColouredFieldRowsCompareColours) {
    // A board row of colour names must match colour for colour; the rows above must be empty.
    const std::string program = "init(10, 16);";
    EXPECT_EQ(Judge(program, "Feld:\n| clWhite,clWhite,clWhite,clWhite,clWhite,clWhite,clWhite,clWhite,clWhite,clWhite"), "");
    EXPECT_NE(Judge(program, "Feld:\n| clRed,clWhite,clWhite,clWhite,clWhite,clWhite,clWhite,clWhite,clWhite,clWhite"), "");
}

TEST(Verdict, CaseDetailShowsTheBoardAsTheVerdictReadsIt) {
    // A white cell written as a number is white to the verdict, and so in the learner's difference.
    TTask task = Task("Aufgabe: t\nFall: f\nFeld:\n| ..........");
    const std::string white = "clWhite,clWhite,clWhite,clWhite,clWhite,clWhite,clWhite,clWhite,clWhite";
    TCaseResult r;
    r.run.outcome.board.assign(16, "clWhite," + white);
    r.run.outcome.board.back() = "$00FFFFFF," + white;
    r.verdict = JudgeCase(task.cases[0], r.run, TCheckLimits{});
    ASSERT_TRUE(r.verdict.passed);
    const std::string text = CaseDetail(task.cases[0], r, "Fall 1 \"f\"", false);
    EXPECT_NE(text.find("  1  .......... | ..........\n"), std::string::npos) << text;
}

TEST(Verdict, InProcessTimeBoundEndsTheCaseAsTheChildsLimitWould) {
    // Where no child keeps the time (the browser), the caller's clock ends an endless loop; a run
    // that ends in time is not touched by it.
    TTask task = Task("Aufgabe: t\nFall: f\nSchrittgrenze: 100000000\n");
    TCheckLimits limits;
    limits.caseSeconds = 3;
    int asked = 0;
    TCaseRun loop = RunCase(Lines("while (true)\n  int x = 1;\nendwhile"), task.cases[0], limits,
                            [&] { return ++asked < 3; });
    EXPECT_EQ(asked, 3);
    TCaseVerdict v = JudgeCase(task.cases[0], loop, limits);
    ASSERT_FALSE(v.passed);
    EXPECT_EQ(v.reasons.front(), "Zeitgrenze von 3 s überschritten");
    TCaseRun quick = RunCase(Lines("message(1);"), task.cases[0], limits, [] { return true; });
    EXPECT_TRUE(quick.aborted.empty());
    EXPECT_TRUE(JudgeCase(task.cases[0], quick, limits).passed);
}

// The fixture class checked once through child processes of vexo.
class FixtureClass : public ::testing::Test {
protected:
    static void SetUpTestSuite() {
        std::vector<TTaskError> errors;
        ASSERT_TRUE(LoadTask(CHECK_FIXTURES "/zaehlen.aufgabe", task, errors));
        std::vector<std::string> problems;
        std::vector<TSubmission> subs = CollectSubmissions({CHECK_FIXTURES "/abgaben"}, problems);
        ASSERT_TRUE(problems.empty());
        TCheckLimits limits;
        limits.memoryMiB = 160;
        results = CheckClass(task, subs, VEXO_PATH, limits, {});
    }
    static const TSubmissionResult& Of(const std::string& name) {
        for (const TSubmissionResult& r : results)
            if (r.name == name) return r;
        throw std::runtime_error("keine Abgabe " + name);
    }
    static TTask task;
    static std::vector<TSubmissionResult> results;
};
TTask FixtureClass::task;
std::vector<TSubmissionResult> FixtureClass::results;

TEST_F(FixtureClass, EverySubmissionGetsItsVerdict) {
    struct Row {
        const char* name;
        int passed;
        const char* first;  // start of the first failure
    };
    const Row rows[] = {
        {"anna.vc", 2, ""},
        {"ben.vc", 1, "Fall 1 \"zählt bis drei\": Ausgabe, Zeile 2: erwartet \"2\", erhalten \"3\""},
        {"carla.vc", 0, "Fall 1 \"zählt bis drei\": Parserfehler: Zeile 2 :"},
        {"dana.vc", 0, "Fall 1 \"zählt bis drei\": Schrittgrenze von 100000 Schritten erreicht"},
        {"emil.vc", 0, "Fall 1 \"zählt bis drei\": Rechenfehler: Fehler in Zeile 3: Division durch Null"},
        {"finn.vc", 0, "Fall 1 \"zählt bis drei\": zu viel Ausgabe: mehr als 10000 Zeilen"},
        {"greta.vc", 0, "Fall 1 \"zählt bis drei\": "},
    };
    ASSERT_EQ(results.size(), std::size(rows));
    for (std::size_t i = 0; i < results.size(); ++i) {
        EXPECT_EQ(results[i].name, rows[i].name);
        EXPECT_EQ(results[i].Passed(), rows[i].passed) << rows[i].name;
        EXPECT_EQ(results[i].FirstFailure(task).rfind(rows[i].first, 0), 0u)
            << rows[i].name << ": " << results[i].FirstFailure(task);
    }
    // The program that eats memory is stopped by a limit, whichever way it ends: the memory limit of
    // the child, or the text limit where the child runs without one (under the address sanitizer).
    const std::string greta = Of("greta.vc").FirstFailure(task);
    EXPECT_TRUE(greta.find("Speicher") != std::string::npos || greta.find("Text zu lang: mehr als 64 MiB") != std::string::npos)
        << greta;
    // Runs are the same as in this process: the endless loop used exactly its steps.
    EXPECT_EQ(Of("dana.vc").cases[0].run.outcome.steps, 100000);
    EXPECT_EQ(Of("anna.vc").cases[0].run.output, (std::vector<std::string>{"1", "2", "3"}));
}

TEST_F(FixtureClass, TableHasOneRowPerSubmission) {
    std::string table = TaskTable(task, results);
    EXPECT_EQ(table.rfind("Aufgabe: Zähle bis drei (2 Fälle)\n\nAbgabe    Bestanden  Schritte  Erster Fehler\n", 0), 0u)
        << table;
    EXPECT_NE(table.find("\nanna.vc   2 von 2          26  –\n"), std::string::npos) << table;
    EXPECT_NE(table.find("\n1 von 7 Abgaben bestanden alle Fälle.\n"), std::string::npos) << table;
}

TEST_F(FixtureClass, CsvQuotesAndListsEveryCase) {
    std::vector<std::string> lines = Lines(TaskCsv(task, results));
    ASSERT_EQ(lines.size(), 9u);  // header, seven rows, the empty rest after the last line break
    // The columns scripts read come first, as they always did; the grade-import columns follow.
    const std::string earlier[][2] = {
        {"Abgabe;Bestanden;Fälle;Schritte;Erster Fehler;Fall: zählt bis drei;Fall: schnell und ordentlich;",
         "Kennung;Punkte: zählt bis drei;Punkte: schnell und ordentlich;Punkte gesamt"},
        {"anna.vc;2;2;26;;bestanden;bestanden;", "anna;1;1;2"},
        {"ben.vc;1;2;20;\"Fall 1 \"\"zählt bis drei\"\": Ausgabe, Zeile 2: erwartet \"\"2\"\", erhalten "
         "\"\"3\"\"\";nicht bestanden;bestanden;",
         "ben;0;1;1"},
    };
    for (std::size_t i = 0; i < std::size(earlier); ++i) EXPECT_EQ(lines[i], earlier[i][0] + earlier[i][1]);
}

TEST_F(FixtureClass, HtmlShowsOutputsSideBySideParseErrorsAndBoards) {
    std::string html = TaskHtml(task, results);
    EXPECT_EQ(html.rfind("<!DOCTYPE html>", 0), 0u);
    // Self-contained: nothing is fetched from elsewhere.
    EXPECT_EQ(html.find("src=\""), std::string::npos);
    EXPECT_EQ(html.find("href=\"http"), std::string::npos);
    // ben's second line differs and is marked; expected and actual stand in one row.
    EXPECT_NE(html.find("<tr class=\"diff\"><td class=\"n\">2</td><td><pre>2</pre></td><td><pre>3</pre></td></tr>"),
              std::string::npos);
    // carla's parse error with the source line it names.
    EXPECT_NE(html.find("<pre class=\"src\">2: while (i &lt;= 3</pre>"), std::string::npos);
    // A board picture per case that ran; the expected board beside it.
    EXPECT_NE(html.find("<svg"), std::string::npos);
    EXPECT_NE(html.find("aria-label=\"Erwartetes Spielfeld\""), std::string::npos);
    EXPECT_NE(html.find("id=\"abgabe7\""), std::string::npos);
}

TEST(BoardPicture, FilledCellsInTheirColours) {
    std::string svg = BoardSvg({"clWhite,clRed", "clLime,clWhite"}, "Bild");
    EXPECT_NE(svg.find("<rect x=\"15\" y=\"1\" width=\"14\" height=\"14\" fill=\"#FF0000\""), std::string::npos) << svg;
    EXPECT_NE(svg.find("<rect x=\"1\" y=\"15\" width=\"14\" height=\"14\" fill=\"#00FF00\""), std::string::npos) << svg;
    EXPECT_EQ(svg.find("#FFFFFF\" stroke=\"#444\""), std::string::npos);
}

// A runner standing in for the child: a shell script.
std::string Script(const std::string& name, const std::string& body) {
    std::string path = ::testing::TempDir() + name;
    std::ofstream(path) << "#!/bin/sh\n" << body << "\n";
    ::chmod(path.c_str(), 0755);
    return path;
}

TEST(Isolation, AHangingOrCrashingRunIsEndedAndTheNextCaseStillRuns) {
    TTask task = Task("Aufgabe: t\nFall: a\nFall: b\n");
    task.fileName = CHECK_FIXTURES "/zaehlen.aufgabe";
    std::string source = ::testing::TempDir() + "leer.vc";
    std::ofstream(source) << "message(1);\n";
    TCheckLimits limits;
    limits.caseSeconds = 1;

    auto start = std::chrono::steady_clock::now();
    TSubmissionResult hung = CheckSubmission(task, {"h", source}, Script("haengt.sh", "exec sleep 30"), limits);
    double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    ASSERT_EQ(hung.cases.size(), 2u);
    EXPECT_EQ(hung.cases[0].verdict.reasons.at(0), "Zeitgrenze von 1 s überschritten");
    EXPECT_EQ(hung.cases[1].verdict.reasons.at(0), "Zeitgrenze von 1 s überschritten");
    EXPECT_LT(seconds, 10.0);

    TSubmissionResult crashed = CheckSubmission(task, {"c", source}, Script("stuerzt.sh", "kill -SEGV $$"), limits);
    EXPECT_EQ(crashed.cases.at(0).verdict.reasons.at(0).rfind("abgestürzt", 0), 0u);
    EXPECT_EQ(crashed.cases.at(1).verdict.reasons.at(0).rfind("abgestürzt", 0), 0u);

    TSubmissionResult missing = CheckSubmission(task, {"m", source}, "/nonexistent/runner", limits);
    EXPECT_EQ(missing.cases.at(0).verdict.reasons.at(0), "das Prüfprogramm ließ sich nicht starten");

    TSubmissionResult unreadable = CheckSubmission(task, {"u", "/nonexistent/x.vc"}, VEXO_PATH, limits);
    EXPECT_EQ(unreadable.Passed(), 0);
    EXPECT_EQ(unreadable.FirstFailure(task), "nicht lesbar: Datei nicht gefunden");
}

TEST(Submissions, FoldersAreSearchedAndSortedFilesTakenAsGiven) {
    std::vector<std::string> problems;
    std::vector<TSubmission> subs =
        CollectSubmissions({CHECK_FIXTURES "/abgaben", CHECK_FIXTURES "/zaehlen.aufgabe", "/nonexistent"}, problems);
    ASSERT_EQ(subs.size(), 8u);
    EXPECT_EQ(subs[0].name, "anna.vc");
    EXPECT_EQ(subs[6].name, "greta.vc");
    EXPECT_EQ(subs[7].name, CHECK_FIXTURES "/zaehlen.aufgabe");
    ASSERT_EQ(problems.size(), 1u);
    EXPECT_EQ(problems[0], "\"/nonexistent\" ist weder Datei noch Ordner");
}

}  // namespace
}  // namespace vexo
