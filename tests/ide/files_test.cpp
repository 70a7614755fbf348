// Source files and settings of the IDE window: the unsaved-text test and question, loading and
// saving in every encoding, failed saves, dropped files, debug code, font size, section "main".
#include <QtTest>

#include <QAction>
#include <QMimeData>
#include <QSlider>
#include <QSplitter>
#include <QTemporaryDir>
#include <QToolBar>
#include <Qsci/qsciscintilla.h>

#include "IdeTestSupport.h"
#include "fBrixelBuilderIDE.h"
#include "uIniFile.h"
#include "uVexoLexer.h"

namespace {

// A file that cannot be opened reads as an empty array, the same as an empty file, so comparing
// with an empty array also passes for a file that was not written.
QByteArray ReadAll(const QString& path)
{
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

// The bytes go out without text translation, so "\r\n" and NUL bytes land as given, and the old
// content is replaced. A failed QVERIFY marks the test as failed but leaves only this helper; the
// calling test runs on.
void WriteAll(const QString& path, const QByteArray& bytes)
{
    QFile f(path);
    QVERIFY(f.open(QIODevice::WriteOnly));
    f.write(bytes);
}

}  // namespace

// Qt Test runs init() before and cleanup() after each test function, and once per data row, so
// each row works on a new folder and a new window. The members below belong to the one test object
// and outlive the rows; only what init() and makeWindow() reset starts afresh.
class FilesTest : public QObject {
    Q_OBJECT
private slots:
    void initTestCase();
    void init();
    void cleanup();

    void isCodeModified_data();
    void isCodeModified();
    void saveQuestion_data();
    void saveQuestion();
    void closeRespectsQuestion();
    void loadAndSaveKeepEncoding_data();
    void loadAndSaveKeepEncoding();
    void newTextAndLegacyFallback();
    void failedSaveChangesNothing();
    void loadOnlyExistingFiles();
    void droppedFiles();
    void debugCode();
    void fontSize();
    void settingsRoundTrip();
    void topSpeedSurvivesRestart();
    void openFilterOffersAllSources();
    void settingsReadings_data();
    void settingsReadings();

private:
    // A fresh window over the test folder, shown, with every box and dialog answered by the test.
    void makeWindow();
    void setCode(const QString& text, int caretLine = 0);
    QString path(const QString& name) const { return dir->filePath(name); }
    // Reads the state the user sees, the enabled "Speichern" action, so that tests can hold it
    // against IsCodeModified().
    bool modifiedFlag() const { return w->action("AcSaveCode")->isEnabled(); }

    std::unique_ptr<QTemporaryDir> dir;
    // Owned by hand. A test that deletes the window early sets this to nullptr, because cleanup()
    // deletes it once more.
    TfrmBrixelBuilderIDE* w = nullptr;
    QStringList faults, questions, infos;
    // Neither init() nor makeWindow() resets this or saveAnswer, so a value lasts into the next
    // test. A test that reaches the question or the save dialog sets them first.
    QMessageBox::StandardButton answer = QMessageBox::Cancel;
    QString saveAnswer;
    int saveDialogs = 0;
};

void FilesTest::initTestCase()
{
    QuietOffscreenPlatform();
}

void FilesTest::init()
{
    // The order matters: the folder has to exist before it becomes the app folder, and the
    // settings file must be written before makeWindow(), because a window takes its settings over
    // when it is made.
    dir = std::make_unique<QTemporaryDir>();
    QVERIFY(dir->isValid());
    SetAppFolderForTests(dir->path());
    // No check over the network from these windows.
    WriteAll(SettingsFilePath(), "[main]\r\nsearch4update=0\r\n");
    makeWindow();
}

// Also used to play a restart. The caller deletes the old window first, since w is simply
// overwritten, and the cleared lists make later counts refer to the new window alone.
void FilesTest::makeWindow()
{
    faults.clear();
    questions.clear();
    infos.clear();
    saveDialogs = 0;
    w = new TfrmBrixelBuilderIDE;
    // The handlers go in after the constructor and before show(), so whatever is reported from
    // showing onwards is recorded instead of stopping the test at a modal box.
    w->FaultBox = [this](const QString& msg) { faults << msg; };
    w->QuestionBox = [this](const QString& text) {
        questions << text;
        return answer;
    };
    // A null saveAnswer plays the cancelled dialog. The counter tells "not asked" from "asked and
    // cancelled".
    w->SaveDialog = [this](const QString&, const QString&) {
        ++saveDialogs;
        return saveAnswer;
    };
    w->OpenDialog = [](const QString&, const QString&) { return QString(); };
    w->ConfirmBox = [](const QString&) { return true; };
    // The entry reads "icon|title|text", so an empty title shows as two bars in a row. Title and
    // text are filled in by one arg() call, which keeps a "%3" inside the title from being
    // replaced.
    w->InfoBox = [this](QMessageBox::Icon icon, const QString& title, const QString& text) {
        infos << QString("%1|%2|%3").arg(int(icon)).arg(title, text);
    };
    w->show();
    QVERIFY(QTest::qWaitForWindowExposed(w));
}

// The window goes first because its destruction writes the settings, as settingsRoundTrip shows.
// That has to happen while the app folder is still the test folder and the folder still exists.
void FilesTest::cleanup()
{
    delete w;
    w = nullptr;
    SetAppFolderForTests(QString());
    dir.reset();
}

// Changes only the editor, not the file or the saved state, so the window sees it as an edit by
// the user. The text is set before the caret, as the caret line must exist.
void FilesTest::setCode(const QString& text, int caretLine)
{
    w->editor()->setText(text);
    w->editor()->setCursorPosition(caretLine, 0);
}

void FilesTest::isCodeModified_data()
{
    // The rows fit one rule: blanks and line breaks at both ends of the whole text do not count,
    // anything between them does. So "   a\nb\n" equals "a\nb\n", while "a\n   b\nc\n" differs
    // from "a\nb\nc\n".
    QTest::addColumn<QByteArray>("saved");
    QTest::addColumn<QString>("edited");
    QTest::addColumn<int>("caretLine");
    QTest::addColumn<bool>("modified");
    QTest::newRow("unchanged") << QByteArray("a\nb\nc\n") << "a\nb\nc\n" << 0 << false;
    QTest::newRow("blank texts on both sides") << QByteArray("  \n\t\n") << "\n   \n\n" << 1 << false;
    QTest::newRow("trailing blanks of the last line") << QByteArray("a\nb\n") << "a\nb   \n" << 0 << false;
    QTest::newRow("leading blanks of the first line") << QByteArray("a\nb\n") << "   a\nb\n" << 1 << false;
    QTest::newRow("leading blanks of another line") << QByteArray("a\nb\nc\n") << "a\n   b\nc\n" << 2 << true;
    QTest::newRow("empty line added in the middle") << QByteArray("a\nb\n") << "a\n\nb\n" << 2 << true;
    QTest::newRow("line below the caret changed") << QByteArray("a\nb\nc\n") << "a\nx\nc\n" << 0 << true;
    QTest::newRow("text typed into a blank one") << QByteArray("\n\n") << "x\n" << 0 << true;
    QTest::newRow("text emptied") << QByteArray("a\n") << "" << 0 << true;
}

void FilesTest::isCodeModified()
{
    QFETCH(QByteArray, saved);
    QFETCH(QString, edited);
    QFETCH(int, caretLine);
    QFETCH(bool, modified);
    WriteAll(path("t.vc"), saved);
    QVERIFY(w->LoadCodeFile(path("t.vc")));
    // The starting point: straight after loading nothing counts as modified, not even for a saved
    // text of blanks only.
    QVERIFY(!w->IsCodeModified());
    setCode(edited, caretLine);
    QCOMPARE(w->IsCodeModified(), modified);
    // "Speichern" follows the same test at every change.
    QCOMPARE(modifiedFlag(), modified);
}

void FilesTest::saveQuestion_data()
{
    // "goesOn" tells whether "Neu" may throw the text away after the answer; "onDisk" is what the
    // file must hold afterwards, with an empty array where none is written.
    QTest::addColumn<bool>("named");
    QTest::addColumn<int>("answer");
    QTest::addColumn<QString>("saveAs");
    QTest::addColumn<bool>("goesOn");
    QTest::addColumn<QByteArray>("onDisk");
    // The named file holds "alt" before; the edited text is "neu".
    QTest::newRow("no discards") << true << int(QMessageBox::No) << "" << true << QByteArray("alt\n");
    QTest::newRow("cancel keeps") << true << int(QMessageBox::Cancel) << "" << false << QByteArray("alt\n");
    QTest::newRow("yes saves a named text") << true << int(QMessageBox::Yes) << "" << true << QByteArray("neu\n");
    QTest::newRow("yes on a new text asks for a name") << false << int(QMessageBox::Yes) << "neu.vc" << true
                                                       << QByteArray("neu\n");
    QTest::newRow("yes, name dialog cancelled keeps") << false << int(QMessageBox::Yes) << "" << false << QByteArray();
    // The folder "weg" is not created, so the save fails without any change of access rights. The
    // outcome is that of Cancel, plus one fault box.
    QTest::newRow("yes, save failing keeps") << false << int(QMessageBox::Yes) << "weg/neu.vc" << false << QByteArray();
}

void FilesTest::saveQuestion()
{
    QFETCH(bool, named);
    QFETCH(int, answer);
    QFETCH(QString, saveAs);
    QFETCH(bool, goesOn);
    QFETCH(QByteArray, onDisk);
    // A fresh window asks nothing on "Neu".
    w->action("AcNew")->trigger();
    QVERIFY(questions.isEmpty());
    if (named) {
        WriteAll(path("t.vc"), "alt\n");
        QVERIFY(w->LoadCodeFile(path("t.vc")));
    }
    setCode("neu\n");
    // QFETCH has declared a local "answer" that hides the member. The question handler returns the
    // member, so it needs "this->".
    this->answer = QMessageBox::StandardButton(answer);
    // An empty name must stay a null string to mean "cancelled"; path() would turn it into the
    // path of the folder.
    saveAnswer = saveAs.isEmpty() ? QString() : path(saveAs);
    w->action("AcNew")->trigger();
    QCOMPARE(questions, QStringList{"Der Quellcode wurde noch nicht gespeichert.\r\nJetzt speichern?"});
    // Only a text without a name needs the dialog, and only after Yes: the named row with Yes
    // expects 0, both unnamed rows expect 1.
    QCOMPARE(saveDialogs, !named && answer == QMessageBox::Yes ? 1 : 0);
    QCOMPARE(w->editor()->text(), goesOn ? QString() : QString("neu\n"));
    // The name is empty even in the row that has just saved "neu.vc", because "Neu" goes on
    // afterwards and starts a text without a name. Only a named text that was kept still has its
    // name.
    QCOMPARE(w->CodeFileName(), goesOn || !named ? QString() : path("t.vc"));
    // Without a name from either source there is no file to look at, and the check of the disk is
    // left out.
    const QString file = named ? path("t.vc") : saveAnswer;
    if (!file.isEmpty())
        QCOMPARE(ReadAll(file), onDisk);
    QCOMPARE(faults.size(), saveAs.startsWith("weg/") ? 1 : 0);
    if (!goesOn)
        QVERIFY(modifiedFlag());
}

void FilesTest::closeRespectsQuestion()
{
    // Closing asks the same question as "Neu". A refused close() returns false and leaves window
    // and text alone; a granted one only hides the window, which cleanup() then deletes.
    setCode("neu\n");
    answer = QMessageBox::Cancel;
    QVERIFY(!w->close());
    QVERIFY(w->isVisible());
    QCOMPARE(w->editor()->text(), QString("neu\n"));
    answer = QMessageBox::No;
    QVERIFY(w->close());
    // One question for each of the two attempts to close.
    QCOMPARE(questions.size(), 2);
}

void FilesTest::loadAndSaveKeepEncoding_data()
{
    QTest::addColumn<QByteArray>("bytes");
    QTest::addColumn<int>("encoding");
    QTest::addColumn<QString>("lineBreak");
    // All rows hold the same two lines, so one expected list serves them all. The two letters
    // outside ASCII tell the encodings apart: two bytes each in UTF-8, one in Windows-1252, one
    // 16-bit unit in UTF-16.
    const QByteArray utf8 = "// Gr\xc3\xbc\xc3\x9f\r\nint a = 1;\r\n";
    QTest::newRow("UTF-8 with mark") << QByteArray("\xef\xbb\xbf") + utf8 << int(vexo::TTextEncoding::utf8Bom) << "\r\n";
    QTest::newRow("UTF-8 without mark, LF") << QByteArray(utf8).replace("\r\n", "\n")
                                            << int(vexo::TTextEncoding::utf8) << "\n";
    // The length is given because the literal contains NUL bytes: 2 for the mark and 21 characters
    // of 2 bytes make 44. "\0001" is a NUL followed by the digit 1; "\01" would be a single
    // character.
    QTest::newRow("UTF-16 LE") << QByteArray("\xff\xfe/\0/\0 \0G\0r\0\xfc\0\xdf\0\r\0\n\0i\0n\0t\0 \0a\0 \0=\0 \0001\0;\0\r\0\n\0", 44)
                               << int(vexo::TTextEncoding::utf16le) << "\r\n";
    QTest::newRow("UTF-16 BE") << QByteArray("\xfe\xff\0/\0/\0 \0G\0r\0\xfc\0\xdf\0\r\0\n\0i\0n\0t\0 \0a\0 \0=\0 \0001\0;\0\r\0\n", 44)
                               << int(vexo::TTextEncoding::utf16be) << "\r\n";
    // Checks that saving adds no break after the last line when the file had none.
    QTest::newRow("Windows-1252, CR only, no final break") << QByteArray("// Gr\xfc\xdf\rint a = 1;")
                                                           << int(vexo::TTextEncoding::ansi) << "\r";
}

void FilesTest::loadAndSaveKeepEncoding()
{
    QFETCH(QByteArray, bytes);
    QFETCH(int, encoding);
    QFETCH(QString, lineBreak);
    WriteAll(path("t.bxc"), bytes);
    QVERIFY(w->LoadCodeFile(path("t.bxc")));
    // The lines come as UTF-8 whatever the file's encoding, and the final line break does not
    // produce a third, empty line.
    QCOMPARE(w->CodeLines(), (std::vector<std::string>{"// Gr\xc3\xbc\xc3\x9f", "int a = 1;"}));
    QCOMPARE(int(w->CodeEncoding()), encoding);
    QCOMPARE(w->CodeLineBreak(), lineBreak);
    QCOMPARE(w->statusPanel(5), path("t.bxc"));
    QVERIFY(!modifiedFlag());
    // Saved unchanged, the file comes back byte for byte; an edit is written in the same form.
    QVERIFY(w->AcSaveCodeExecute());
    QCOMPARE(ReadAll(path("t.bxc")), bytes);
    // In "int a = 1;" the digit stands at index 8 and the semicolon at 9, so the insertion falls
    // between them.
    w->editor()->setCursorPosition(1, 9);
    w->editor()->insert("2");
    QVERIFY(modifiedFlag());
    QVERIFY(w->AcSaveCodeExecute());
    QVERIFY(!modifiedFlag());
    // The edit turned "1;" into "12;", in the file's own code units.
    auto units = [encoding](const QByteArray& ascii) {
        // For "1;" this gives 31 00 3b 00 in UTF-16 LE, 00 31 00 3b in UTF-16 BE and plain 31 3b
        // otherwise.
        QByteArray out;
        for (char c : ascii) {
            if (encoding == int(vexo::TTextEncoding::utf16be))
                out.append('\0');
            out.append(c);
            if (encoding == int(vexo::TTextEncoding::utf16le))
                out.append('\0');
        }
        return out;
    };
    QByteArray expected = bytes;
    // "1;" occurs once in the text, so the replacement touches the edited place and nothing else.
    expected.replace(units("1;"), units("12;"));
    QCOMPARE(ReadAll(path("t.bxc")), expected);
}

void FilesTest::newTextAndLegacyFallback()
{
    // Before any load: UTF-8 without a mark and LF line breaks.
    setCode("Gr\xc3\xbc\xc3\x9f\nx\n");
    saveAnswer = path("neu.vc");
    QVERIFY(w->AcSaveCodeExecute());
    QCOMPARE(saveDialogs, 1);
    QCOMPARE(ReadAll(path("neu.vc")), QByteArray("Gr\xc3\xbc\xc3\x9f\nx\n"));
    QCOMPARE(w->statusPanel(5), path("neu.vc"));
    // A legacy file keeps its code page while it can hold the text; a character it cannot hold
    // turns the file into UTF-8 instead of a "?".
    WriteAll(path("alt.vc"), "// \xe4\r\n");
    QVERIFY(w->LoadCodeFile(path("alt.vc")));
    setCode("// \xc3\xa4 \xe2\x82\xac\n");
    QVERIFY(w->AcSaveCodeExecute());
    // The euro sign is 0x80 in Windows-1252, so the code page still holds the text. The editor's
    // "\n" goes out as "\r\n", the break of the loaded file.
    QCOMPARE(ReadAll(path("alt.vc")), QByteArray("// \xe4 \x80\r\n"));
    setCode("// \xc3\xa4 \xe2\x86\x92\n");
    QVERIFY(w->AcSaveCodeExecute());
    // The arrow is not in Windows-1252, so the whole file changes: the umlaut now takes two bytes.
    // No mark is added, and the "\r\n" stays.
    QCOMPARE(ReadAll(path("alt.vc")), QByteArray("// \xc3\xa4 \xe2\x86\x92\r\n"));
    QCOMPARE(w->CodeEncoding(), vexo::TTextEncoding::utf8);
}

void FilesTest::failedSaveChangesNothing()
{
    // A folder of its own can be removed after loading, which makes the later save fail even for a
    // user who may write anywhere.
    QDir(dir->path()).mkdir("sub");
    const QString file = path("sub/t.vc");
    WriteAll(file, "alt\n");
    QVERIFY(w->LoadCodeFile(file));
    setCode("neu\n");
    QVERIFY(QDir(path("sub")).removeRecursively());
    QVERIFY(!w->AcSaveCodeExecute());
    QCOMPARE(faults.size(), 1);
    // The message must say both what failed and why. The count is checked first, so faults[0]
    // exists here.
    QVERIFY2(faults[0].contains("gespeichert") && faults[0].contains("gibt es nicht"), qPrintable(faults[0]));
    QCOMPARE(w->editor()->text(), QString("neu\n"));
    QVERIFY(modifiedFlag());
    QCOMPARE(w->CodeFileName(), file);
    // "Speichern unter" to a place that cannot be written keeps the old name as well.
    saveAnswer = path("nirgends/x.vc");
    QVERIFY(!w->AcSaveCodeAsExecute());
    QCOMPARE(w->CodeFileName(), file);
    QCOMPARE(faults.size(), 2);
}

void FilesTest::loadOnlyExistingFiles()
{
    setCode("neu\n");
    answer = QMessageBox::Cancel;
    // A missing file does nothing at all, not even ask.
    QVERIFY(!w->LoadCodeFile(path("fehlt.vc")));
    QVERIFY(questions.isEmpty());
    QVERIFY(faults.isEmpty());
    // An existing one asks; cancelled, the text stays.
    WriteAll(path("da.vc"), "da\n");
    QVERIFY(!w->LoadCodeFile(path("da.vc")));
    QCOMPARE(questions.size(), 1);
    QCOMPARE(w->editor()->text(), QString("neu\n"));
    // Something that is no file is not loaded either.
    QVERIFY(!w->LoadCodeFile(dir->path()));
    // A file with NUL bytes would lose its rest in the editor: refused with the reason, unasked.
    WriteAll(path("binaer.vc"), QByteArray("int a;\n\0\0int b;\n", 16));
    QVERIFY(!w->LoadCodeFile(path("binaer.vc")));
    // Still the one question from "da.vc": neither the folder nor the file with NUL bytes has
    // asked. The single fault belongs to the latter, so the folder was turned down silently.
    QCOMPARE(questions.size(), 1);
    QCOMPARE(faults.size(), 1);
    QVERIFY(faults[0].contains("binaer.vc"));
    QCOMPARE(w->editor()->text(), QString("neu\n"));
}

void FilesTest::droppedFiles()
{
    WriteAll(path("b.vc"), "b\n");
    WriteAll(path("c.vc"), "c\n");
    // The events only point to the data, so it has to live until the drop is handled and is
    // deleted by the test itself.
    auto* data = new QMimeData;
    data->setUrls({QUrl::fromLocalFile(path("fehlt.vc")), QUrl::fromLocalFile(path("b.vc")),
                   QUrl::fromLocalFile(path("c.vc"))});
    // The editor is a scroll area, whose drag and drop events arrive at its viewport, so they are
    // sent there.
    QWidget* viewport = w->editor()->viewport();
    QDragEnterEvent enter(QPoint(5, 5), Qt::CopyAction, data, Qt::LeftButton, Qt::NoModifier);
    QCoreApplication::sendEvent(viewport, &enter);
    QVERIFY(enter.isAccepted());
    QDropEvent drop(QPointF(5, 5), Qt::CopyAction, data, Qt::LeftButton, Qt::NoModifier);
    QCoreApplication::sendEvent(viewport, &drop);
    // The first dropped name that is a file is loaded; the drop text itself goes nowhere.
    QTRY_COMPARE(w->CodeFileName(), path("b.vc"));
    // The editor shows the text without the file's final line break; loadAndSaveKeepEncoding shows
    // that saving writes it again.
    QCOMPARE(w->editor()->text(), QString("b"));
    delete data;
}

void FilesTest::debugCode()
{
    w->action("AcDebugCode")->trigger();
    QCOMPARE(infos, QStringList{QString("%1||Kein Debugcode gefunden.").arg(int(QMessageBox::Critical))});
    QCOMPARE(w->action("AcDebugCode")->shortcut(), QKeySequence(Qt::CTRL | Qt::Key_D));
    WriteAll(DebugCodePath(), "int debug = 1;\n");
    w->action("AcDebugCode")->trigger();
    QCOMPARE(w->CodeLines(), std::vector<std::string>{"int debug = 1;"});
    // Still the box from the first call: with the file in place the action loads it and reports
    // nothing.
    QCOMPARE(infos.size(), 1);
}

void FilesTest::fontSize()
{
    QsciScintilla* ed = w->editor();
    const int start = w->EditorFontSize();
    w->action("AcFontPlus")->trigger();
    QCOMPARE(w->EditorFontSize(), start + 1);
    // The gutter takes the editor's size from the first change on.
    QCOMPARE(int(ed->SendScintilla(QsciScintilla::SCI_STYLEGETSIZE, QsciScintilla::STYLE_LINENUMBER)), start + 1);
    // Ctrl+wheel steps the size and does not scroll; a plain wheel leaves it.
    auto wheel = [&](int dy, Qt::KeyboardModifiers mods) {
        // The angle is counted in eighths of a degree, 120 for one notch. Fine wheels send less,
        // so parts are added up: of two events with 60 the first leaves the size and the second
        // completes the step.
        QWheelEvent e(QPointF(10, 10), ed->viewport()->mapToGlobal(QPointF(10, 10)), QPoint(), QPoint(0, dy),
                      Qt::NoButton, mods, Qt::NoScrollPhase, false);
        QCoreApplication::sendEvent(ed->viewport(), &e);
    };
    wheel(-120, Qt::ControlModifier);
    QCOMPARE(w->EditorFontSize(), start);
    wheel(60, Qt::ControlModifier);
    QCOMPARE(w->EditorFontSize(), start);
    wheel(60, Qt::ControlModifier);
    QCOMPARE(w->EditorFontSize(), start + 1);
    wheel(120, Qt::NoModifier);
    QCOMPARE(w->EditorFontSize(), start + 1);
    // "Schrift -" stops at 1.
    for (int i = 0; i < start + 5; ++i)
        w->action("AcFontMinus")->trigger();
    QCOMPARE(w->EditorFontSize(), 1);
    // trigger() does nothing on a disabled action, so the direct call shows that the method keeps
    // the lower limit by itself.
    w->AcFontMinusExecute();
    QCOMPARE(w->EditorFontSize(), 1);
}

void FilesTest::settingsRoundTrip()
{
    w->setGeometry(QRect(120, 90, 900, 640));
    QTRY_COMPARE(w->geometry(), QRect(120, 90, 900, 640));
    auto* left = w->findChild<QSplitter*>("SplitterLeft");
    auto* module = w->findChild<QSplitter*>("SplitterModule");
    auto* messages = w->findChild<QSplitter*>("SplitterMessages");
    // The two sizes given to a splitter should add up to what its panes have now, otherwise Qt
    // spreads the difference over them and the first would not be exactly 350.
    const int total = left->sizes()[0] + left->sizes()[1];
    left->setSizes({350, total - 350});
    const int mTotal = module->sizes()[0] + module->sizes()[1];
    module->setSizes({300, mTotal - 300});
    const int gTotal = messages->sizes()[0] + messages->sizes()[1];
    // Here the second pane is the one that gets saved, so it has the fixed size and the first
    // takes the rest.
    messages->setSizes({gTotal - 150, 150});
    w->miShowToolbarClick();
    QVERIFY(!w->findChild<QToolBar*>("ToolBar")->isVisibleTo(w));
    w->SetSpeed(98);
    answer = QMessageBox::No;
    QVERIFY(w->close());
    delete w;
    w = nullptr;
    TIniFile ini(SettingsFilePath());
    // The default -1 differs from the expected values, so a key that was not written fails the
    // check.
    QCOMPARE(ini.ReadInteger("main", "left", -1), 120);
    QCOMPARE(ini.ReadInteger("main", "width", -1), 900);
    QCOMPARE(ini.ReadInteger("main", "state", -1), 0);
    QCOMPARE(ini.ReadInteger("main", "panelleft", -1), 350);
    QCOMPARE(ini.ReadInteger("main", "panelmodule", -1), 300);
    QCOMPARE(ini.ReadInteger("main", "panelmessages", -1), 150);
    QCOMPARE(ini.ReadString("main", "showtoolbar", ""), QString("0"));
    QCOMPARE(ini.ReadString("main", "showprogrambar", ""), QString("1"));
    QCOMPARE(ini.ReadInteger("main", "paste", -1), 98);
    // Read only: the key stays as the learner wrote it.
    QCOMPARE(ini.ReadString("main", "search4update", ""), QString("0"));

    makeWindow();
    QCOMPARE(w->geometry(), QRect(120, 90, 900, 640));
    QCOMPARE(w->findChild<QWidget*>("PnLeft")->width(), 350);
    QCOMPARE(w->findChild<QWidget*>("PnModule")->height(), 300);
    QCOMPARE(w->findChild<QWidget*>("PctrlMsg")->height(), 150);
    QVERIFY(!w->findChild<QToolBar*>("ToolBar")->isVisible());
    QVERIFY(!w->findChild<QAction*>("MIShowToolbar")->isChecked());
    QVERIFY(w->findChild<QWidget*>("PnTools")->isVisible());
    QCOMPARE(w->Delay(), 20);
    QVERIFY(!w->SearchForUpdate());

    // Closed maximised: it comes back maximised and keeps the normal rectangle for restoring.
    w->showMaximized();
    QTRY_VERIFY(w->isMaximized());
    // Deleted without close(), the window still saves its settings. State 2 means maximised, and
    // the width stays that of the normal rectangle.
    delete w;
    w = nullptr;
    QCOMPARE(TIniFile(SettingsFilePath()).ReadInteger("main", "state", -1), 2);
    QCOMPARE(TIniFile(SettingsFilePath()).ReadInteger("main", "width", -1), 900);
    makeWindow();
    QTRY_VERIFY(w->isMaximized());
    QCOMPARE(w->normalGeometry(), QRect(120, 90, 900, 640));
}

// Top speed, whether by the button or by the track bar's end, is top speed after a restart.
void FilesTest::topSpeedSurvivesRestart()
{
    for (bool byTrackBar : {false, true}) {
        // Each pass starts from a slower speed, so the second cannot succeed merely on the top
        // speed the first one left in the settings.
        w->SetSpeed(40);
        if (byTrackBar)
            w->findChild<QSlider*>("TrackBar")->setValue(99);
        else
            w->action("AcDelayMin")->trigger();
        QCOMPARE(w->Delay(), 0);
        delete w;
        w = nullptr;
        makeWindow();
        QCOMPARE(w->Delay(), 0);
        QCOMPARE(w->findChild<QSlider*>("TrackBar")->value(), 99);
    }
}

void FilesTest::openFilterOffersAllSources()
{
    QString offered;
    w->OpenDialog = [&offered](const QString&, const QString& filter) {
        offered = filter;
        return QString();
    };
    w->action("AcLoadCode")->trigger();
    QCOMPARE(offered.section(";;", 0, 0), QString("Alle Quelltexte (*.bxc *.vc)"));
    QVERIFY(offered.endsWith("Alle Dateien (*)"));
    // With a single kind of source in the list there is nothing to combine, and the filter comes
    // back unchanged.
    QCOMPARE(OpenFilter("VexoCode (*.vc);;Alle Dateien (*)"), QString("VexoCode (*.vc);;Alle Dateien (*)"));
}

void FilesTest::settingsReadings_data()
{
    // An invalid QSize() means that the row expects no particular size. The delays fit 10 * (100 -
    // speed): 0 gives 1000 and 98 gives 20, while from 99 on the delay is 0.
    QTest::addColumn<QByteArray>("ini");
    QTest::addColumn<QSize>("size");
    QTest::addColumn<int>("delay");
    QTest::addColumn<int>("trackBar");
    QTest::addColumn<bool>("toolbar");
    QTest::addColumn<bool>("maximised");
    // Both ways of writing hexadecimal numbers count: $3E8 is 1000 and 0x258 is 600.
    QTest::newRow("hexadecimal") << QByteArray("[main]\r\nwidth=$3E8\r\nheight=0x258\r\nshowtoolbar=$0\r\n")
                                 << QSize(1000, 600) << 0 << 99 << false << false;
    QTest::newRow("speed above 100") << QByteArray("[main]\r\npaste=250\r\n") << QSize() << 0 << 99 << true << false;
    QTest::newRow("speed 0") << QByteArray("[main]\r\npaste=0\r\n") << QSize() << 1000 << 0 << true << false;
    // 99 is the track bar's end: top speed, as it was when the window wrote it.
    QTest::newRow("speed 99") << QByteArray("[main]\r\npaste=99\r\n") << QSize() << 0 << 99 << true << false;
    QTest::newRow("speed 100") << QByteArray("[main]\r\npaste=100\r\n") << QSize() << 0 << 99 << true << false;
    QTest::newRow("speed 98") << QByteArray("[main]\r\npaste=98\r\n") << QSize() << 20 << 98 << true << false;
    QTest::newRow("minimised comes back normal") << QByteArray("[main]\r\nstate=1\r\nwidth=950\r\nheight=620\r\n")
                                                 << QSize(950, 620) << 0 << 99 << true << false;
    // A negative width, text in place of a number, a value beyond 32 bits and a position far off
    // the screen: the window must still open with a usable size, at top speed and with its
    // toolbar.
    QTest::newRow("broken values") << QByteArray("[main]\r\nwidth=-40\r\nheight=abc\r\npaste=9999999999\r\n"
                                                 "left=2147483647\r\nshowtoolbar=ja\r\n")
                                   << QSize() << 0 << 99 << true << false;
    QTest::newRow("not a settings file") << QByteArray("\x00\xff\xfe[[[=\n\x01\x02", 10) << QSize() << 0 << 99 << true
                                         << false;
}

void FilesTest::settingsReadings()
{
    QFETCH(QByteArray, ini);
    QFETCH(QSize, size);
    QFETCH(int, delay);
    QFETCH(int, trackBar);
    QFETCH(bool, toolbar);
    QFETCH(bool, maximised);
    // The window from init() must go before the file is written, since its destruction saves its
    // own settings and would overwrite the row's.
    delete w;
    w = nullptr;
    WriteAll(SettingsFilePath(), ini);
    makeWindow();
    if (size.isValid())
        QCOMPARE(w->size(), size);
    QVERIFY(w->width() > 0 && w->height() > 0);
    QCOMPARE(w->Delay() < 0 ? 0 : w->Delay(), delay);
    QCOMPARE(w->findChild<QSlider*>("TrackBar")->value(), trackBar);
    QCOMPARE(w->findChild<QToolBar*>("ToolBar")->isVisible(), toolbar);
    QCOMPARE(w->isMaximized(), maximised);
    // Without the key the update check is on.
    QCOMPARE(w->SearchForUpdate(), !ini.contains("search4update"));
}

// Not QTEST_MAIN, because the platform setting must be in the environment before QApplication is
// constructed, which reads it once. The process number in the file name keeps parallel runs apart.
int main(int argc, char* argv[])
{
    // The offscreen platform's screen (800 x 600) is smaller than the window; on a larger one the
    // saved rectangles need no fitting.
    const QString screens = QDir::temp().filePath(QString("bb-files-test-%1.json").arg(QCoreApplication::applicationPid()));
    if (qgetenv("QT_QPA_PLATFORM") == "offscreen") {
        QFile f(screens);
        if (f.open(QIODevice::WriteOnly)) {
            f.write(R"({"screens":[{"name":"s","x":0,"y":0,"width":1600,"height":1200,"logicalDpi":96,"logicalBaseDpi":96}]})");
            // Closed before the platform is named, so that the complete text is on disk when the
            // application reads it.
            f.close();
            qputenv("QT_QPA_PLATFORM", "offscreen:configfile=" + screens.toLocal8Bit());
        }
    }
    int rc = 0;
    {
        // The block ends the life of the test and then of the application before the screen file
        // is removed. Where none was written, the removal simply fails without effect.
        QApplication app(argc, argv);
        FilesTest test;
        QTEST_SET_MAIN_SOURCE_PATH
        rc = QTest::qExec(&test, argc, argv);
    }
    QFile::remove(screens);
    return rc;
}
#include "files_test.moc"
