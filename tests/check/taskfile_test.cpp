// Tests of the task file reader: a file using every entry, and broken files with their line and
// message.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "CheckTestSupport.h"
#include "uTaskFile.h"

namespace vexo {
namespace {

// Entries placed before the first "Fall:" act as defaults: the seed 7 must turn up in both cases,
// while the step limit 5000 holds only where a case has none of its own.
TEST(TaskFile, ReadsEveryEntryWithDefaultsForAllCases) {
    // The source mixes line endings, indentation, a comment and a blank line on purpose. The title
    // line ends in "\r\n", yet the title is compared without a carriage return.
    const std::string src =
        "# Kommentar\n"
        "Aufgabe: Steine stapeln\r\n"
        "Startwert: 7\n"
        "Takt: 10\n"
        "Schrittgrenze: 5000\n"
        "\n"
        "Fall: links\n"
        "  Tasten: 2:left,4:rotate\n"
        "  Spielfeld: ja\n"
        "  Ausgabe:\n"
        "  | eins\n"
        "  |  zwei mit Leerzeichen \n"
        "  |\n"
        "  Feld:\n"
        "  | ..##......\n"
        "  | clRed,clWhite,clWhite,clWhite,clWhite,clWhite,clWhite,clWhite,clWhite,clAqua\n"
        "  Punkte: 12\n"
        "  Level: -1\n"
        "  Reihen: 3\n"
        "  Rückgabewert: 5\n"
        "  Höchstens Schritte: 400\n"
        "Fall:\n"
        "  Schrittgrenze: 10\n"
        "  Enthält: drei\n"
        "  | vier\n";
    TTask task;
    std::vector<TTaskError> errors;
    ASSERT_TRUE(ParseTask(Lines(src), "a.aufgabe", task, errors)) << errors.front().Format();
    EXPECT_EQ(task.title, "Steine stapeln");
    // ASSERT rather than EXPECT, because the references below index cases 0 and 1 and must not run
    // on a shorter list.
    ASSERT_EQ(task.cases.size(), 2u);
    const TTaskCase& a = task.cases[0];
    EXPECT_EQ(a.name, "links");
    EXPECT_EQ(a.line, 7);
    EXPECT_TRUE(a.options.seeded);
    EXPECT_EQ(a.options.seed, 7u);
    EXPECT_EQ(a.options.tickMs, 10);
    EXPECT_EQ(a.options.maxSteps, 5000);
    EXPECT_TRUE(a.options.board);
    EXPECT_EQ(a.options.keys, (std::map<long long, TKey>{{2, kLeft}, {4, kRotate}}));
    // Only the first blank after the bar is dropped. The second row therefore keeps one leading
    // and one trailing blank, and a bare bar gives an empty line instead of being skipped.
    EXPECT_EQ(*a.output, (std::vector<std::string>{"eins", " zwei mit Leerzeichen ", ""}));
    // The two rows use the two notations of a board row, one character per cell and a list of
    // colour names. Both describe ten cells.
    EXPECT_EQ(a.field->size(), 2u);
    EXPECT_EQ(*a.points, 12);
    EXPECT_EQ(*a.level, -1);
    EXPECT_EQ(*a.rows, 3);
    EXPECT_EQ(a.exitCode, 5);
    EXPECT_EQ(*a.maxSteps, 400);
    const TTaskCase& b = task.cases[1];
    // A case without a name is called after its position, so the second one becomes "Fall 2".
    EXPECT_EQ(b.name, "Fall 2");
    // The case's own limit of 10 replaces the file-wide 5000 without touching the other defaults.
    EXPECT_EQ(b.options.maxSteps, 10);
    EXPECT_EQ(b.options.seed, 7u);
    // What the first case sets for itself must not leak into the second: board, keys and output
    // are back at their initial state here.
    EXPECT_FALSE(b.options.board);
    EXPECT_TRUE(b.options.keys.empty());
    EXPECT_FALSE(b.output.has_value());
    // "Enthält:" takes text on its own line and on bar lines below it, in the order written.
    EXPECT_EQ(b.contains, (std::vector<std::string>{"drei", "vier"}));
    EXPECT_EQ(b.exitCode, 0);
}

TEST(TaskFile, BrokenFilesNameLineAndReason) {
    struct Case {
        const char* src;
        // Counted from 1. The value 0 marks a fault of the file as a whole, such as a missing
        // title, which belongs to no single line.
        int line;
        // Searched for inside the error text, so a fragment is enough.
        const char* message;
    };
    const Case cases[] = {
        {"Fall: a\nAusgabe:\n| x", 0, "\"Aufgabe:\" mit dem Titel fehlt"},
        {"Aufgabe: t\n", 0, "keinen Fall"},
        {"Aufgabe: t\nFall: a\nAusgabee:\n", 3, "unbekannter Eintrag \"Ausgabee\""},
        {"Aufgabe: t\nFall: a\nnur Text\n", 3, "erwartet \"Eintrag: Wert\""},
        {"Aufgabe: t\n| x\nFall: a\n", 2, "gehört unter \"Ausgabe:\""},
        {"Aufgabe: t\nFall: a\nPunkte: 3\n| x\n", 4, "gehört unter"},
        {"Aufgabe: t\nAusgabe:\nFall: a\n", 2, "gehört in einen Fall"},
        {"Aufgabe: t\nFall: a\nStartwert: -1\n", 3, "\"Startwert\" erwartet eine ganze Zahl"},
        {"Aufgabe: t\nFall: a\nSchrittgrenze: viele\n", 3, "\"Schrittgrenze\" erwartet"},
        {"Aufgabe: t\nFall: a\nTasten: 3:up\n", 3, "ungültiger Tastendruck \"3:up\""},
        {"Aufgabe: t\nFall: a\nSpielfeld: vielleicht\n", 3, "\"ja\" oder \"nein\""},
        {"Aufgabe: t\nFall: a\nRückgabewert: 2\n", 3, "0, 1, 3, 4 oder 5"},
        {"Aufgabe: t\nFall: a\nPunkte: 1x\n", 3, "\"Punkte\" erwartet eine ganze Zahl"},
        {"Aufgabe: t\nFall: a\nPunkte: 1\nPunkte: 2\n", 4, "mehr als einmal"},
        {"Aufgabe: t\nAufgabe: u\nFall: a\n", 2, "mehr als einmal"},
        {"Aufgabe: t\nFall: a\nAufgabe: u\n", 3, "vor den ersten Fall"},
        {"Aufgabe:\nFall: a\n", 1, "fehlt der Titel"},
        {"Aufgabe: t\nFall: a\nAusgabe: 3\n", 3, "folgen die Zeilen darunter"},
        {"Aufgabe: t\nFall: a\nFeld:\n| ...\n", 4, "10 Zeichen"},
        {"Aufgabe: t\nFall: a\nFeld:\n| clRed,clBlau\n", 4, "\"clBlau\" ist keine Farbe"},
        {"Aufgabe: t\nFall: a\nFeld:\n| clRed,clRed\n", 4, "die Reihe hat 2 Felder"},
        {"Aufgabe: t\nFall: a\nFeld:\nPunkte: 1\n", 3, "fehlen die Reihen"},
        {"Aufgabe: t\nFall: a\nBewertung: -1\n", 3, "\"Bewertung\" erwartet eine ganze Zahl von 0 bis 10000"},
        {"Aufgabe: t\nFall: a\nBewertung: 10001\n", 3, "von 0 bis 10000"},
        {"Aufgabe: t\nBewertung: 2\nFall: a\n", 2, "gehört in einen Fall"},
        {"Aufgabe: t\nFall: a\nVersteckt: vielleicht\n", 3, "\"Versteckt\" erwartet \"ja\" oder \"nein\""},
        {"Aufgabe: t\nFall: a\nHinweis:\n", 3, "nach \"Hinweis:\" fehlt der Text"},
        {"Aufgabe: t\nFall: a\nHinweis: x\nHinweis: y\n", 4, "mehr als einmal"},
        {"Aufgabe: t\nFall: a\nVorlage: v.vc\n", 3, "\"Vorlage:\" gehört vor den ersten Fall"},
        {"Aufgabe: t\nVorlage: v.vc\nVorlage: w.vc\nFall: a\n", 3, "mehr als einmal"},
        {"Aufgabe: t\nVorlage:\nFall: a\n", 2, "fehlt der Name der Datei"},
    };
    for (const Case& c : cases) {
        // Fresh for each row, so that an error left by one source cannot satisfy the next.
        TTask task;
        std::vector<TTaskError> errors;
        EXPECT_FALSE(ParseTask(Lines(c.src), "k.aufgabe", task, errors)) << c.src;
        // Guards the front() call in the message below. A failure here leaves the whole test, so
        // the remaining rows are not tried.
        ASSERT_FALSE(errors.empty()) << c.src;
        bool found = false;
        // One source may yield several errors, so any position in the list counts; line and text
        // must match in the same error.
        for (const TTaskError& e : errors)
            if (e.line == c.line && e.text.find(c.message) != std::string::npos) found = true;
        EXPECT_TRUE(found) << c.src << "\n first error: " << errors.front().Format();
    }
}

// Checks that reading goes on after an error, so that one pass shows the author every mistake in
// this source.
TEST(TaskFile, SeventeenRowsAndEveryErrorAreReported) {
    std::string src = "Aufgabe: t\nFall: a\nFeld:\n";
    for (int i = 0; i < 17; ++i) src += "| ..........\n";
    src += "Unsinn: 1\n";
    TTask task;
    std::vector<TTaskError> errors;
    EXPECT_FALSE(ParseTask(Lines(src), "k.aufgabe", task, errors));
    // The surplus row counts once, and the unknown entry after it is still found.
    ASSERT_EQ(errors.size(), 2u);
    EXPECT_EQ(errors[0].Format(), "k.aufgabe:20: das Spielfeld hat nur 16 Reihen");
    EXPECT_EQ(errors[1].Format(), "k.aufgabe:21: unbekannter Eintrag \"Unsinn\"");
}

TEST(TaskFile, PointsHiddenCasesHintsAndStartCode) {
    const std::string src =
        "Aufgabe: t\n"
        "Vorlage: start.vc\n"
        "Fall: sichtbar\n"
        "Bewertung: 3\n"
        "Hinweis: Zählt die Schleife bis 3?\n"
        "Ausgabe:\n"
        "| 1\n"
        "# über den nächsten Fall\n"
        "Fall: geheim\n"
        "Versteckt: ja\n"
        "Tasten: 5:left\n"
        "Enthält: GEHEIM\n"
        "Fall: ohne Angaben\n"
        "Versteckt: nein\n";
    TTask task;
    std::vector<TTaskError> errors;
    ASSERT_TRUE(ParseTask(Lines(src), "a.aufgabe", task, errors)) << errors.front().Format();
    ASSERT_EQ(task.cases.size(), 3u);
    EXPECT_EQ(task.templateName, "start.vc");
    EXPECT_EQ(task.templateLine, 2);
    EXPECT_EQ(task.cases[0].weight, 3);
    EXPECT_EQ(task.cases[0].hint, "Zählt die Schleife bis 3?");
    EXPECT_TRUE(task.cases[1].hidden);
    // A case without "Bewertung:" weighs 1, hidden or not. The total below is therefore 3 + 1 + 1
    // = 5.
    EXPECT_EQ(task.cases[1].weight, 1);
    EXPECT_FALSE(task.cases[2].hidden);
    EXPECT_EQ(task.TotalPoints(), 5);
    EXPECT_EQ(task.HiddenCount(), 1);
    EXPECT_TRUE(task.Graded());

    // The learner's copy: neither the hidden case nor the start code's line, everything else as it was.
    const std::vector<std::string> visible = VisibleTaskLines(Lines(src), task);
    // "GEHEIM" and "left" occur only inside the hidden case. The search is case-sensitive and
    // would miss its name "geheim", which the comparison of case names below covers.
    for (const std::string& line : visible) {
        EXPECT_EQ(line.find("GEHEIM"), std::string::npos) << line;
        EXPECT_EQ(line.find("left"), std::string::npos) << line;
        EXPECT_EQ(line.find("Vorlage"), std::string::npos) << line;
    }
    TTask learner;
    // The filtered lines must still form a valid task, so they go through the same parser.
    ASSERT_TRUE(ParseTask(visible, "b.aufgabe", learner, errors)) << errors.front().Format();
    ASSERT_EQ(learner.cases.size(), 2u);
    EXPECT_EQ(learner.cases[0].name, "sichtbar");
    EXPECT_EQ(learner.cases[0].hint, task.cases[0].hint);
    // The third case moves up to index 1 once the hidden one between them is gone.
    EXPECT_EQ(learner.cases[1].name, "ohne Angaben");
    EXPECT_EQ(learner.HiddenCount(), 0);

    // A task without any of the new entries reads as before: one point a case, nothing hidden.
    ASSERT_TRUE(ParseTask(Lines("Aufgabe: t\nFall: a\nFall: b\n"), "c.aufgabe", task, errors));
    // The task object still held the three cases from above. A total of 2 shows that parsing
    // replaces the old content instead of adding to it.
    EXPECT_FALSE(task.Graded());
    EXPECT_EQ(task.TotalPoints(), 2);
}

TEST(TaskFile, StartCodeIsReadBesideTheTaskFile) {
    const std::string dir = ::testing::TempDir() + "vorlage-test/";
    std::filesystem::create_directories(dir);
    // The temporary stream is closed at the end of the statement, so the text is on disk before
    // LoadTask reads it.
    std::ofstream(dir + "start.vc") << "int grenze = 50;\n";
    std::ofstream(dir + "gut.aufgabe") << "Aufgabe: t\nVorlage: start.vc\nFall: a\n";
    std::ofstream(dir + "fehlt.aufgabe") << "Aufgabe: t\n\nVorlage: weg.vc\nFall: a\n";
    TTask task;
    std::vector<TTaskError> errors;
    // The order matters: LoadStartCode works on the template name that LoadTask has put into the
    // task.
    ASSERT_TRUE(LoadTask(dir + "gut.aufgabe", task, errors) && LoadStartCode(task, errors)) << errors.front().Format();
    // The line break at the end of the file adds no empty second line.
    EXPECT_EQ(task.templateLines, (std::vector<std::string>{"int grenze = 50;"}));
    // A learner's copy of the task may come without its start code: only the similarity check,
    // which reads it, minds.
    ASSERT_TRUE(LoadTask(dir + "fehlt.aufgabe", task, errors));
    EXPECT_FALSE(LoadStartCode(task, errors));
    ASSERT_EQ(errors.size(), 1u);
    // The error points to the entry in the task file, not to the file that is missing.
    EXPECT_EQ(errors[0].Format(), dir + "fehlt.aufgabe:3: die Vorlage \"weg.vc\" ist nicht zu finden");
}

TEST(TaskFile, MissingFileIsAnError) {
    TTask task;
    std::vector<TTaskError> errors;
    EXPECT_FALSE(LoadTask("/nonexistent/x.aufgabe", task, errors));
    ASSERT_EQ(errors.size(), 1u);
    EXPECT_EQ(errors[0].line, 0);
    EXPECT_EQ(errors[0].Format().rfind("/nonexistent/x.aufgabe: ", 0), 0u);
}

}  // namespace
}  // namespace vexo
