// Tests of grading: points and hidden cases in the table, the grade sheet and the HTML report,
// the sheet read back as a spreadsheet reads it, the class summary, and a re-grade.
#include <gtest/gtest.h>

#include <fstream>
#include <string>
#include <vector>

#include "CheckTestSupport.h"
#include "uGradeSheet.h"
#include "uTaskReport.h"

namespace vexo {
namespace {

// A submission checked in this process, as the class check would judge it.
TSubmissionResult Checked(const TTask& task, const std::string& name, const std::string& program) {
    TSubmissionResult r;
    r.name = r.path = name;
    TCheckLimits limits;
    for (const TTaskCase& c : task.cases) {
        TCaseResult cr;
        cr.run = RunCase(Lines(program), c, limits);
        cr.verdict = JudgeCase(c, cr.run, limits);
        r.cases.push_back(std::move(cr));
    }
    return r;
}

std::size_t Count(const std::string& text, const std::string& part) {
    std::size_t n = 0;
    for (std::size_t at = text.find(part); at != std::string::npos; at = text.find(part, at + 1)) ++n;
    return n;
}

const char* const GradedTask =
    "Aufgabe: Zähle bis drei\n"
    "Fall: zählt\n"
    "Bewertung: 2\n"
    "Hinweis: Wie weit zählt deine Schleife?\n"
    "Enthält:\n"
    "| 1\n"
    "| 2\n"
    "| 3\n"
    "Fall: Summe\n"
    "Versteckt: ja\n"
    "Bewertung: 3\n"
    "Hinweis: Was ist 1 + 2 + 3?\n"
    "Enthält: Summe: 6\n";

std::string Counter(int step, const std::string& tail) {
    return "int i = 1;\nint s = 0;\nwhile (i <= 3)\n  message(i);\n  s = s + i;\n  i = i + " + std::to_string(step) +
           ";\nendwhile\n" + tail;
}

class GradedClass : public ::testing::Test {
protected:
    void SetUp() override {
        task = Task(GradedTask);
        results = {
            Checked(task, "anna.vc", Counter(1, "message(\"Summe: \" + s);")),
            // Counts right and sums wrong: only the hidden case fails.
            Checked(task, "ben.vc", Counter(1, "message(\"Summe: \" + i);")),
            Checked(task, "carla.vc", Counter(2, "message(\"Summe: 6\");")),
            Checked(task, "dora.vc", Counter(2, "message(\"Summe: \" + s);")),
        };
    }
    TTask task;
    std::vector<TSubmissionResult> results;
};

TEST_F(GradedClass, TableShowsPointsAndNamesHiddenCases) {
    ASSERT_EQ(results[0].Points(task), 5);
    ASSERT_EQ(results[1].Points(task), 2);
    ASSERT_EQ(results[2].Points(task), 3);
    ASSERT_EQ(results[3].Points(task), 0);
    const std::string table = TaskTable(task, results);
    EXPECT_EQ(table.rfind("Aufgabe: Zähle bis drei (2 Fälle, davon 1 versteckter, 5 Punkte)\n\n"
                          "Abgabe    Bestanden  Punkte   Schritte  Erster Fehler\n"
                          "anna.vc   2 von 2    5 von 5  ",
                          0),
              0u)
        << table;
    EXPECT_NE(table.find("\nben.vc    1 von 2    2 von 5  "), std::string::npos) << table;
    EXPECT_NE(table.find("  Fall 2 \"Summe\" (versteckt): in der Ausgabe fehlt die Zeile \"Summe: 6\"\n"), std::string::npos)
        << table;
    EXPECT_NE(table.find("\ncarla.vc  1 von 2    3 von 5  "), std::string::npos) << table;
    EXPECT_NE(table.find("  Fall 1 \"zählt\": in der Ausgabe fehlt die Zeile \"2\"\n"), std::string::npos) << table;
}

TEST_F(GradedClass, GradeSheetKeepsTheEarlierColumnsAndAddsPoints) {
    std::vector<std::vector<std::string>> rows;
    std::string why;
    ASSERT_TRUE(ReadCsv(TaskCsv(task, results), rows, why)) << why;
    ASSERT_EQ(rows.size(), 5u);
    EXPECT_EQ(rows[0], (std::vector<std::string>{"Abgabe", "Bestanden", "Fälle", "Schritte", "Erster Fehler", "Fall: zählt",
                                                 "Fall: Summe", "Kennung", "Punkte: zählt", "Punkte: Summe",
                                                 "Punkte gesamt"}));
    // Per case the points it gave, then the total; the key a learning platform matches learners by.
    const std::vector<std::string> carla = rows[3];
    EXPECT_EQ(std::vector<std::string>(carla.begin() + 7, carla.end()), (std::vector<std::string>{"carla", "0", "3", "3"}));
    EXPECT_EQ(carla[5], "nicht bestanden");
    EXPECT_EQ(rows[4].back(), "0");
}

TEST_F(GradedClass, HtmlSummaryPointsHiddenMarksAndHints) {
    const std::string html = TaskHtml(task, results);
    const std::string summary = html.substr(0, html.find("<h2>Abgaben</h2>"));
    // Each case with how many passed; the hidden one marked as such.
    EXPECT_NE(summary.find("<td>Fall 1 „zählt“</td><td class=\"n\">2</td><td class=\"n\">2 von 4</td>"), std::string::npos)
        << summary;
    EXPECT_NE(summary.find("<td>Fall 2 „Summe“ <span class=\"tag\">versteckt</span></td><td class=\"n\">3</td>"
                           "<td class=\"n\">2 von 4</td>"),
              std::string::npos)
        << summary;
    // carla and dora fail first in the same case for the same kind of reason: one row, carla the
    // example; ben's miss of that kind in another case is a row of its own, below.
    const std::string carlaRow = "<tr><td>Fall 1 „zählt“</td><td>Zeile fehlt in der Ausgabe</td><td class=\"n\">2</td>"
                                 "<td><a href=\"#abgabe3\">carla.vc</a>: Fall 1 &quot;zählt&quot;: in der Ausgabe fehlt";
    const std::string benRow = "<tr><td>Fall 2 „Summe“ <span class=\"tag\">versteckt</span></td><td>Zeile fehlt in der "
                               "Ausgabe</td><td class=\"n\">1</td>"
                               "<td><a href=\"#abgabe2\">ben.vc</a>";
    ASSERT_NE(summary.find(carlaRow), std::string::npos) << summary;
    ASSERT_NE(summary.find(benRow), std::string::npos) << summary;
    EXPECT_LT(summary.find(carlaRow), summary.find(benRow));
    // Points per case, and a hint under every failed case that has one, never under a passed one.
    EXPECT_NE(html.find("<span class=\"tag\">versteckt</span>: <span class=\"bad\">nicht bestanden</span>, 0 von 3 Punkten"),
              std::string::npos);
    EXPECT_EQ(Count(html, "Hinweis für die Lernenden: Wie weit zählt deine Schleife?"), 2u);
    EXPECT_EQ(Count(html, "Hinweis für die Lernenden: Was ist 1 + 2 + 3?"), 2u);
    EXPECT_NE(html.find("ben.vc: <span class=\"bad\">1 von 2 Fällen bestanden, 2 von 5 Punkten"), std::string::npos);
}

TEST(GradeSheet, ReadBackAsASpreadsheetReadsIt) {
    TTask task = Task("Aufgabe: t\nFall: a; \"b\"\nEnthält: x\n");
    std::vector<TSubmissionResult> results = {
        Checked(task, "Jörg \"JJ\"; 7b.vc", "message(\"y\");"),
        Checked(task, "=SUMME(1;2).vc", "message(\"x\");"),
        Checked(task, "-1.vc", "message(\"x\");"),
    };
    results[1].path = "abgaben/" + results[1].name;  // from a folder: the key is the file's name
    const std::string csv = TaskCsv(task, results);
    // The text a spreadsheet sees: one line per row, fields in quotes where they hold ";" or '"'.
    EXPECT_NE(csv.find("\n\"Jörg \"\"JJ\"\"; 7b.vc\";0;1;"), std::string::npos) << csv;
    // A name that a spreadsheet would compute starts with an apostrophe.
    EXPECT_NE(csv.find("\n\"'=SUMME(1;2).vc\";1;1;"), std::string::npos) << csv;
    EXPECT_NE(csv.find("\n'-1.vc;1;1;"), std::string::npos) << csv;

    // As written, and as a spreadsheet saves it again: with a byte-order mark and CR LF.
    std::string resaved = "\xEF\xBB\xBF";
    for (char c : csv) resaved += c == '\n' ? std::string("\r\n") : std::string(1, c);
    for (const std::string& text : {csv, resaved}) {
        std::vector<std::vector<std::string>> rows;
        std::string why;
        ASSERT_TRUE(ReadCsv(text, rows, why)) << why;
        ASSERT_EQ(rows.size(), 4u);
        EXPECT_EQ(rows[0][0], "Abgabe");
        EXPECT_EQ(rows[0][5], "Fall: a; \"b\"");
        EXPECT_EQ(rows[1][0], "Jörg \"JJ\"; 7b.vc");
        EXPECT_EQ(rows[1][4], "Fall 1 \"a; \"b\"\": in der Ausgabe fehlt die Zeile \"x\"");
        EXPECT_EQ(rows[2][0], "'=SUMME(1;2).vc");
        for (const auto& row : rows) EXPECT_EQ(row.size(), rows[0].size());
        EXPECT_EQ(rows[1][6], "Jörg \"JJ\"; 7b");
        EXPECT_EQ(rows[2][6], "'=SUMME(1;2)");
    }
    // A sheet saved with commas and a quote left open.
    std::vector<std::vector<std::string>> rows;
    std::string why;
    ASSERT_TRUE(ReadCsv("Abgabe,Punkte gesamt\n\"a,b\",3\n", rows, why));
    EXPECT_EQ(rows[1], (std::vector<std::string>{"a,b", "3"}));
    EXPECT_FALSE(ReadCsv("Abgabe;x\n\"offen;1\n", rows, why));
    EXPECT_EQ(why, "ein Feld in Anführungszeichen ist nicht geschlossen");
}

TEST(GradeSheet, LearnerKeyIsTheFolderOrTheFileName) {
    struct Case {
        const char* name;
        const char* path;
        const char* key;
    };
    const Case cases[] = {
        {"anna.vc", "abgaben/anna.vc", "anna"},
        {"anna.mueller/spiel.bxc", "abgaben/anna.mueller/spiel.bxc", "anna.mueller"},
        {"abgaben/ben.vc", "abgaben/ben.vc", "ben"},  // named on the command line
    };
    for (const Case& c : cases) {
        TSubmissionResult r;
        r.name = c.name;
        r.path = c.path;
        EXPECT_EQ(LearnerKey(r), c.key) << c.name;
    }
}

TEST(Regrade, ChangedCaseShowsBeforeAndAfter) {
    const std::string dir = ::testing::TempDir();
    // The hidden case expected a wrong sum at first.
    std::string wrong = GradedTask;
    const std::string sum6 = "Enthält: Summe: 6";
    wrong.replace(wrong.find(sum6), sum6.size(), "Enthält: Summe: 7");
    TTask task = Task(wrong);
    std::vector<TSubmissionResult> first = {
        Checked(task, "anna.vc", Counter(1, "message(\"Summe: \" + s);")),
        Checked(task, "ben.vc", Counter(1, "message(\"Summe: 7\");")),
    };
    std::ofstream(dir + "alt.csv") << TaskCsv(task, first);

    // The teacher mends the case and checks again; a submission handed in late joins.
    TTask task2 = Task(GradedTask);
    std::vector<TSubmissionResult> second = {
        Checked(task2, "anna.vc", Counter(1, "message(\"Summe: \" + s);")),
        Checked(task2, "ben.vc", Counter(1, "message(\"Summe: 7\");")),
        Checked(task2, "carla.vc", Counter(1, "message(\"Summe: 7\");")),
    };
    TPreviousGrades before;
    std::string why;
    ASSERT_TRUE(LoadPreviousGrades(dir + "alt.csv", before, why)) << why;
    EXPECT_EQ(before.bySubmission.at("anna.vc").points, 2);
    EXPECT_EQ(before.bySubmission.at("ben.vc").points, 5);
    TReportExtras extras;
    extras.before = &before;

    const std::string table = TaskTable(task2, second, extras);
    EXPECT_NE(table.find("Abgabe    Bestanden  Punkte   Vorher  Änderung  Schritte  Erster Fehler\n"), std::string::npos)
        << table;
    EXPECT_NE(table.find("\nanna.vc   2 von 2    5 von 5       2  +3 "), std::string::npos) << table;
    EXPECT_NE(table.find("\nben.vc    1 von 2    2 von 5       5  -3 "), std::string::npos) << table;
    EXPECT_NE(table.find("\ncarla.vc  1 von 2    2 von 5       –  neu "), std::string::npos) << table;
    EXPECT_NE(table.find("\n2 von 3 Abgaben haben jetzt andere Punkte als in \"" + dir +
                         "alt.csv\"; 1 Abgabe steht dort nicht.\n"),
              std::string::npos)
        << table;

    std::vector<std::vector<std::string>> rows;
    ASSERT_TRUE(ReadCsv(TaskCsv(task2, second, extras), rows, why));
    EXPECT_EQ(std::vector<std::string>(rows[0].end() - 3, rows[0].end()),
              (std::vector<std::string>{"Punkte gesamt", "Punkte vorher", "Änderung"}));
    EXPECT_EQ(std::vector<std::string>(rows[1].end() - 3, rows[1].end()), (std::vector<std::string>{"5", "2", "+3"}));
    EXPECT_EQ(std::vector<std::string>(rows[3].end() - 3, rows[3].end()), (std::vector<std::string>{"2", "", "neu"}));

    const std::string html = TaskHtml(task2, second, extras);
    EXPECT_EQ(Count(html, "<tr class=\"changed\">"), 3u);
    EXPECT_NE(html.find("Vorher 2, jetzt 5 Punkte: Fall 2 „Summe“ jetzt bestanden."), std::string::npos);
    EXPECT_NE(html.find("Vorher 5, jetzt 2 Punkte: Fall 2 „Summe“ jetzt nicht bestanden."), std::string::npos);
}

TEST(Regrade, SheetsFromBeforePointsAndBrokenSheets) {
    const std::string dir = ::testing::TempDir();
    // A sheet from before points: the passed cases stand for the points.
    std::ofstream(dir + "ohne-punkte.csv") << "Abgabe;Bestanden;Fälle;Schritte;Erster Fehler;Fall: a\n"
                                              "anna.vc;1;1;26;;bestanden\n";
    TPreviousGrades before;
    std::string why;
    ASSERT_TRUE(LoadPreviousGrades(dir + "ohne-punkte.csv", before, why)) << why;
    EXPECT_EQ(before.bySubmission.at("anna.vc").points, 1);
    EXPECT_TRUE(before.bySubmission.at("anna.vc").cases.at("a"));

    struct Case {
        const char* text;
        const char* why;
    };
    const Case broken[] = {
        {"", "die Datei ist leer"},
        {"Name;Note\nanna;1\n", "die Spalten \"Abgabe\" und \"Punkte gesamt\" (oder \"Bestanden\") fehlen"},
        {"Abgabe;Punkte gesamt\nanna.vc;viele\n", "Zeile 2: \"viele\" ist keine Punktzahl"},
    };
    for (const Case& c : broken) {
        std::ofstream(dir + "kaputt.csv") << c.text;
        EXPECT_FALSE(LoadPreviousGrades(dir + "kaputt.csv", before, why)) << c.text;
        EXPECT_EQ(why.rfind(c.why, 0), 0u) << why;
    }
    EXPECT_FALSE(LoadPreviousGrades(dir + "gibt-es-nicht.csv", before, why));
}

}  // namespace
}  // namespace vexo
