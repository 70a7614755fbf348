// The editor options: each option's effect on the editor, the options window, and the settings
// written on OK and read back at start.
#include <QtTest>

#include <QAction>
#include <QCheckBox>
#include <QDir>
#include <QFile>
#include <QLabel>
#include <QMimeData>
#include <QPushButton>
#include <QScrollBar>
#include <QStyle>
#include <QStyleOptionSlider>
#include <QTabWidget>
#include <QTemporaryDir>
#include <Qsci/qsciscintilla.h>

#include "IdeTestSupport.h"
#include "fBrixelBuilderIDE.h"
#include "fVexoEditorOptions.h"
#include "uEditorOptions.h"
#include "uIniFile.h"
#include "uVexoDebugSyneditPlugin.h"

using Sci = QsciScintillaBase;

namespace {

// The product window with the file-drop switch in view.
class TestWindow : public TfrmBrixelBuilderIDE {
public:
    using TfrmVexoIDE::dropFilesAllowed;
};

// Gives back a changed copy; o comes by value, so the caller's set stays as it was. A name that
// matches no ident is passed over silently, so a misspelt name leaves the options as they were. A
// name in both lists ends up off, since reset comes after set.
TEditorOptions With(TEditorOptions o, const QStringList& on, const QStringList& off)
{
    for (int i = 0; i < kEditorOptionCount; ++i) {
        if (on.contains(EditorOptionInfos[i].ident))
            o.set(i);
        if (off.contains(EditorOptionInfos[i].ident))
            o.reset(i);
    }
    return o;
}

}  // namespace

// QtTest runs init and cleanup around each test function and around each row of the _data tables,
// so every case starts with a new window and no settings file. Only dir lives through the whole
// run.
class OptionsTest : public QObject {
    Q_OBJECT
private slots:
    void initTestCase();
    void init();
    void cleanup();

    void mappedProperties_data();
    void mappedProperties();
    void keys_data();
    void keys();
    void paging_data();
    void paging();
    void groupUndo();
    void trimmingLeavesUneditedLinesAlone();
    void mouse();
    void noSelection();
    void droppedFiles();
    void scrollHint();
    void specialLineForeground();
    void scrollArrows();

    void windowLayout();
    void okAppliesAndWritesCancelDoesNot();
    void readBackAtStart();
    void unwritableSettings();

private:
    QsciScintilla* ed() const { return w->editor(); }
    // Looked up anew on each call, so it still fits after readBackAtStart has replaced the window.
    TVexoEditorOptions* eo() const { return TVexoEditorOptions::Of(w->editor()); }
    TfrmVexoEditorOptions* openForm();
    QMap<QString, QString> editorSection() const;
    // A caret placed by the program; up and down then keep its column, as after a click.
    void setCaret(int line, int index)
    {
        ed()->setCursorPosition(line, index);
        ed()->SendScintilla(Sci::SCI_CHOOSECARETX);
    }
    QPoint pointOf(int line, int index) const;
    // Read from the component itself: the editor's own flag lags until it repaints.
    bool selected() const
    {
        return ed()->SendScintilla(Sci::SCI_GETSELECTIONSTART) != ed()->SendScintilla(Sci::SCI_GETSELECTIONEND);
    }

    QTemporaryDir dir;
    // Owned here: built by init, deleted by cleanup, null in between. A test may replace it, as
    // readBackAtStart does, but must leave a window that cleanup can delete.
    TestWindow* w = nullptr;
};

// Runs once before the first window is built, so that no window starts with another application
// folder. The temporary folder must be valid before its path is handed on.
void OptionsTest::initTestCase()
{
    QuietOffscreenPlatform();
    QVERIFY(dir.isValid());
    SetAppFolderForTests(dir.path());
}

void OptionsTest::init()
{
    // Must come before the window is built, because the options are read at its start; a file left
    // by the test before would change the defaults that many tests count on. QFile::remove deletes
    // files only, not a folder of that name.
    QFile::remove(SettingsFilePath());
    w = new TestWindow;
    w->show();
    // Tests that use pixel positions, lines on screen or scroll ranges need a window that is
    // really laid out and shown.
    QVERIFY(QTest::qWaitForWindowExposed(w));
}

void OptionsTest::cleanup()
{
    delete w;
    w = nullptr;
}

// Opens the options window the way a user does, through its action, and then finds it among the
// children of the main window. The window is not modal, so trigger() returns while it is open. The
// result is null if no such child exists.
TfrmVexoEditorOptions* OptionsTest::openForm()
{
    w->action("AcEditorOptions")->trigger();
    return w->findChild<TfrmVexoEditorOptions*>();
}

// Reads the settings file line by line and keeps only the keys below [editor]. A file that cannot
// be opened gives an empty map, the same as a file without that section; the check after
// "Abbrechen" relies on this. Of a key written twice the last value stays.
QMap<QString, QString> OptionsTest::editorSection() const
{
    QMap<QString, QString> keys;
    QFile f(SettingsFilePath());
    if (!f.open(QIODevice::ReadOnly))
        return keys;
    bool inEditor = false;
    for (const QString& raw : QString::fromUtf8(f.readAll()).split('\n')) {
        const QString line = raw.trimmed();
        // Each section header switches the flag: with "[main]", "Speed=50", "[editor]",
        // "DropFiles=0" the Speed line is skipped and DropFiles is kept. The split is at the first
        // equals sign, so later ones belong to the value.
        if (line.startsWith('['))
            inEditor = line == "[editor]";
        else if (inEditor && line.contains('='))
            keys[line.section('=', 0, 0)] = line.section('=', 1);
    }
    return keys;
}

// Gives a point in viewport coordinates, as the mouse events in these tests need it. The small
// offsets move it from the corner of the character cell to its inside, so that a click there meets
// this character and not its neighbour.
QPoint OptionsTest::pointOf(int line, int index) const
{
    const long pos = ed()->positionFromLineIndex(line, index);
    return QPoint(int(ed()->SendScintilla(Sci::SCI_POINTXFROMPOSITION, 0UL, pos)) + 1,
                  int(ed()->SendScintilla(Sci::SCI_POINTYFROMPOSITION, 0UL, pos)) + 2);
}

// Options the editor component has a switch for: the switch follows the option both ways.
void OptionsTest::mappedProperties_data()
{
    QTest::addColumn<QString>("option");
    // Number of the case in the read() of mappedProperties that asks the editor for the value; the
    // two columns after it hold what must come back with the option on and off.
    QTest::addColumn<int>("probe");
    QTest::addColumn<long>("whenOn");
    QTest::addColumn<long>("whenOff");
    QTest::newRow("AutoIndent") << "AutoIndent" << 0 << 1L << 0L;
    QTest::newRow("AutoSizeMaxScrollWidth") << "AutoSizeMaxScrollWidth" << 1 << 1L << 0L;
    QTest::newRow("HideShowScrollbars")
        << "HideShowScrollbars" << 2 << long(Qt::ScrollBarAsNeeded) << long(Qt::ScrollBarAlwaysOn);
    QTest::newRow("NoCaret") << "NoCaret" << 3 << long(Sci::CARETSTYLE_INVISIBLE) << long(Sci::CARETSTYLE_LINE);
    // The sense is turned round: the component's switch says that scrolling ends at the last line,
    // so scrolling past the end means 0.
    QTest::newRow("ScrollPastEof") << "ScrollPastEof" << 4 << 0L << 1L;
    // The bit for rectangular selections is there in both states; only the one that lets the caret
    // itself go past the line end follows the option.
    QTest::newRow("ScrollPastEol") << "ScrollPastEol" << 5 << long(Sci::SCVS_RECTANGULARSELECTION | Sci::SCVS_USERACCESSIBLE)
                                   << long(Sci::SCVS_RECTANGULARSELECTION);
    QTest::newRow("ShowSpecialChars") << "ShowSpecialChars" << 6 << long(Sci::SCWS_VISIBLEALWAYS) << long(Sci::SCWS_INVISIBLE);
    // Turned round as well: the probe asks whether indentation uses tabs, which is 0 when tabs
    // become spaces.
    QTest::newRow("TabsToSpaces") << "TabsToSpaces" << 7 << 0L << 1L;
}

void OptionsTest::mappedProperties()
{
    QFETCH(QString, option);
    QFETCH(int, probe);
    QFETCH(long, whenOn);
    QFETCH(long, whenOff);
    auto read = [&]() -> long {
        switch (probe) {
        case 0: return ed()->autoIndent();
        case 1: return ed()->SendScintilla(Sci::SCI_GETSCROLLWIDTHTRACKING);
        // Both scroll bars must have the same policy; if they differ, the result is -1, which
        // matches no expected value.
        case 2: return ed()->verticalScrollBarPolicy() == ed()->horizontalScrollBarPolicy()
                           ? long(ed()->verticalScrollBarPolicy()) : -1;
        case 3: return ed()->SendScintilla(Sci::SCI_GETCARETSTYLE);
        case 4: return ed()->SendScintilla(Sci::SCI_GETENDATLASTLINE);
        case 5: return ed()->SendScintilla(Sci::SCI_GETVIRTUALSPACEOPTIONS);
        // Joins two switches in one number: with the option on, visible blanks give 1, and the
        // sign stays positive only if the line end marks are shown too.
        case 6: return ed()->SendScintilla(Sci::SCI_GETVIEWWS) * (ed()->eolVisibility() ? 1 : -1);
        default: return ed()->indentationsUseTabs();
        }
    };
    // Both calls below start from this one set, so they differ in the tested option alone. Going
    // from on to off also shows that the editor follows the option back.
    const TEditorOptions base = eo()->Options();
    eo()->setOptions(With(base, {option}, {}));
    QCOMPARE(read(), whenOn);
    eo()->setOptions(With(base, {}, {option}));
    QCOMPARE(read(), probe == 6 ? -whenOff : whenOff);
}

// Keys whose behaviour the options change: the text and caret after one key.
void OptionsTest::keys_data()
{
    QTest::addColumn<QString>("on");
    QTest::addColumn<QString>("off");
    QTest::addColumn<QString>("text");
    QTest::addColumn<QPoint>("anchor");  // (index, line); x < 0: no selection
    QTest::addColumn<QPoint>("caret");
    QTest::addColumn<int>("key");
    QTest::addColumn<QString>("expectText");
    QTest::addColumn<QPoint>("expectCaret");
    const QPoint none(-1, -1);
    // The three rows go round in a circle: from the text to the first character after the indent
    // (5 to 3), from there to the line start (3 to 0), and from the start back to the indent (0 to
    // 3).
    QTest::newRow("home enhanced, from text") << "EnhanceHomeKey" << "" << "   abc" << none << QPoint(5, 0)
                                              << int(Qt::Key_Home) << "   abc" << QPoint(3, 0);
    QTest::newRow("home enhanced, from indent") << "EnhanceHomeKey" << "" << "   abc" << none << QPoint(3, 0)
                                                << int(Qt::Key_Home) << "   abc" << QPoint(0, 0);
    QTest::newRow("home enhanced, from start") << "EnhanceHomeKey" << "" << "   abc" << none << QPoint(0, 0)
                                               << int(Qt::Key_Home) << "   abc" << QPoint(3, 0);
    QTest::newRow("home plain") << "" << "EnhanceHomeKey" << "   abc" << none << QPoint(5, 0) << int(Qt::Key_Home)
                                << "   abc" << QPoint(0, 0);
    // The mirror image of Home: End stops first behind the last visible character, column 3 of
    // "abc   ", and only a second press reaches the real line end at 6.
    QTest::newRow("end enhanced") << "EnhanceEndKey" << "" << "abc   " << none << QPoint(0, 0) << int(Qt::Key_End)
                                  << "abc   " << QPoint(3, 0);
    QTest::newRow("end enhanced, again") << "EnhanceEndKey" << "" << "abc   " << none << QPoint(3, 0)
                                         << int(Qt::Key_End) << "abc   " << QPoint(6, 0);
    QTest::newRow("end plain") << "" << "EnhanceEndKey" << "abc   " << none << QPoint(0, 0) << int(Qt::Key_End)
                               << "abc   " << QPoint(6, 0);
    // Smart tab fills up to the next word start of the line above: in "int   x" the x stands at
    // column 6, so six blanks are put in.
    QTest::newRow("smart tab") << "SmartTabs" << "" << "int   x\n" << none << QPoint(0, 1) << int(Qt::Key_Tab)
                               << "int   x\n      " << QPoint(6, 1);
    // The caret is at column 2 and the line directly above, "b", ends before that. The search goes
    // on to the first line, where the bracket stands at column 4, so two blanks are added.
    QTest::newRow("smart tab, short line skipped") << "SmartTabs" << "" << "if  (x)\nb\nab" << none << QPoint(2, 2)
                                                   << int(Qt::Key_Tab) << "if  (x)\nb\nab  " << QPoint(4, 2);
    // Without smart tabs the key goes to the next tab stop; the stops are three columns apart.
    QTest::newRow("plain tab") << "" << "SmartTabs" << "int   x\n" << none << QPoint(0, 1) << int(Qt::Key_Tab)
                               << "int   x\n   " << QPoint(3, 1);
    QTest::newRow("tab as tab") << "" << "TabsToSpaces" << "" << none << QPoint(0, 0) << int(Qt::Key_Tab) << "\t"
                                << QPoint(1, 0);
    // Backspace inside the indent goes back to the smaller indent of a line above: from 6 to the 3
    // of "   b". The plain row further down removes a single blank in the same text.
    QTest::newRow("smart tab delete") << "SmartTabDelete" << "" << "a\n   b\n      c" << none << QPoint(6, 2)
                                      << int(Qt::Key_Backspace) << "a\n   b\n   c" << QPoint(3, 2);
    // With no line above to give an indent, the whole indent goes at once.
    QTest::newRow("smart tab delete to column 0") << "SmartTabDelete" << "" << "   c" << none << QPoint(3, 0)
                                                  << int(Qt::Key_Backspace) << "c" << QPoint(0, 0);
    QTest::newRow("plain backspace") << "" << "SmartTabDelete" << "a\n   b\n      c" << none << QPoint(6, 2)
                                     << int(Qt::Key_Backspace) << "a\n   b\n     c" << QPoint(5, 2);
    // The selection covers both lines; each gets one tab width, and the caret moves along with its
    // text from column 1 to 4.
    QTest::newRow("tab indents block") << "TabIndent" << "" << "a\nb" << QPoint(0, 0) << QPoint(1, 1)
                                       << int(Qt::Key_Tab) << "   a\n   b" << QPoint(4, 1);
    // Without TabIndent the key acts like typed text: the selected lines are replaced by the three
    // blanks of one tab.
    QTest::newRow("tab replaces block") << "" << "TabIndent" << "a\nb" << QPoint(0, 0) << QPoint(1, 1)
                                        << int(Qt::Key_Tab) << "   " << QPoint(3, 0);
    QTest::newRow("shift tab unindents block") << "TabIndent" << "" << "   a\n   b" << QPoint(0, 0) << QPoint(4, 1)
                                               << int(Qt::Key_Backtab) << "a\nb" << QPoint(1, 1);
    // With no selection, Shift+Tab removes blanks before the caret back to the previous tab stop:
    // from 6 to 3, which leaves two of the five blanks.
    QTest::newRow("shift tab to tab stop") << "" << "TabIndent" << "a     b" << none << QPoint(6, 0)
                                           << int(Qt::Key_Backtab) << "a  b" << QPoint(3, 0);
    QTest::newRow("auto indent") << "AutoIndent" << "" << "   a" << none << QPoint(4, 0) << int(Qt::Key_Return)
                                 << "   a\n   " << QPoint(3, 1);
    QTest::newRow("no auto indent") << "" << "AutoIndent" << "   a" << none << QPoint(4, 0) << int(Qt::Key_Return)
                                    << "   a\n" << QPoint(0, 1);
    // AutoIndent is off here so that the new line starts at column 0 and the result shows the
    // trimming alone. The text is split at column 5, and the left part "ab   " loses its blanks.
    QTest::newRow("trim on enter") << "TrimTrailingSpaces" << "AutoIndent" << "ab   cd" << none << QPoint(5, 0)
                                   << int(Qt::Key_Return) << "ab\ncd" << QPoint(0, 1);
    QTest::newRow("no trim on enter") << "" << "TrimTrailingSpaces,AutoIndent" << "ab   cd" << none << QPoint(5, 0)
                                      << int(Qt::Key_Return) << "ab   \ncd" << QPoint(0, 1);
    // Without the column kept, the short line's end becomes the caret's column; with ScrollPastEol
    // the caret could stand beyond it, so that stays off here.
    QTest::newRow("keep caret x") << "KeepCaretX" << "ScrollPastEol" << "abcdef\nab\nabcdef" << none << QPoint(5, 1)
                                  << int(Qt::Key_Down) << "abcdef\nab\nabcdef" << QPoint(5, 2);
    QTest::newRow("caret x from short line") << "" << "KeepCaretX,ScrollPastEol" << "abcdef\nab\nabcdef" << none
                                             << QPoint(5, 1) << int(Qt::Key_Down) << "abcdef\nab\nabcdef"
                                             << QPoint(2, 2);
}

void OptionsTest::keys()
{
    QFETCH(QString, on);
    QFETCH(QString, off);
    QFETCH(QString, text);
    QFETCH(QPoint, anchor);
    QFETCH(QPoint, caret);
    QFETCH(int, key);
    QFETCH(QString, expectText);
    QFETCH(QPoint, expectCaret);
    // Each row starts from the defaults, not from an empty set, so a row has to name the default
    // options that would disturb it, as the Enter rows do with AutoIndent.
    eo()->setOptions(With(DefaultEditorOptions(), on.split(',', Qt::SkipEmptyParts), off.split(',', Qt::SkipEmptyParts)));
    ed()->setText(text);
    if (key == Qt::Key_Down) {
        // The caret comes down from the long first line to the short one first.
        setCaret(0, caret.x());
        QTest::keyClick(ed(), Qt::Key_Down);
    } else if (anchor.x() >= 0) {
        // The points hold (index, line), but setSelection wants the line first, hence y before x.
        // The caret stands at the second position, so the order of the two matters.
        ed()->setSelection(anchor.y(), anchor.x(), caret.y(), caret.x());
    } else {
        setCaret(caret.y(), caret.x());
    }
    // A keyboard sends Backtab together with Shift, so the simulated key carries it too.
    const Qt::KeyboardModifiers mods = key == Qt::Key_Backtab ? Qt::ShiftModifier : Qt::NoModifier;
    QTest::keyClick(ed(), Qt::Key(key), mods);
    QCOMPARE(ed()->text(), expectText);
    int line = 0, index = 0;
    ed()->getCursorPosition(&line, &index);
    QCOMPARE(QPoint(index, line), expectCaret);
}

void OptionsTest::paging_data()
{
    QTest::addColumn<bool>("half");
    QTest::addColumn<bool>("oneLess");
    QTest::newRow("page") << false << false;
    QTest::newRow("page, one less") << false << true;
    QTest::newRow("half page") << true << false;
    QTest::newRow("half page, one less") << true << true;
}

void OptionsTest::paging()
{
    QFETCH(bool, half);
    QFETCH(bool, oneLess);
    // ScrollByOneLess is on by default, so both bits are set explicitly for each row.
    TEditorOptions o = DefaultEditorOptions();
    o.set(eoHalfPageScroll, half);
    o.set(eoScrollByOneLess, oneLess);
    eo()->setOptions(o);
    QStringList lines;
    for (int i = 0; i < 200; ++i)
        lines << QString("zeile %1").arg(i);
    ed()->setText(lines.join('\n'));
    setCaret(0, 3);
    // The number of lines depends on font and window size, so the expected step is worked out from
    // it and not written down as a constant.
    const int onScreen = int(ed()->SendScintilla(Sci::SCI_LINESONSCREEN));
    // Keeps the smallest step meaningful: with 7 lines, half a page less one is 7 / 2 - 1 = 2.
    QVERIFY(onScreen > 6);
    // With 30 lines on screen the four rows give 30, 29, 15 and 14. The half is rounded down, so
    // 31 lines also give 15.
    const int step = (half ? onScreen / 2 : onScreen) - (oneLess ? 1 : 0);
    QTest::keyClick(ed(), Qt::Key_PageDown);
    int line = 0, index = 0;
    ed()->getCursorPosition(&line, &index);
    QCOMPARE(line, step);
    QCOMPARE(index, 3);
    // The view moves by the same step as the caret, so the caret keeps its place on the screen.
    QCOMPARE(ed()->firstVisibleLine(), step);
    QTest::keyClick(ed(), Qt::Key_PageDown, Qt::ShiftModifier);
    const long selStart = ed()->SendScintilla(Sci::SCI_GETSELECTIONSTART);
    const long selEnd = ed()->SendScintilla(Sci::SCI_GETSELECTIONEND);
    QCOMPARE(ed()->SendScintilla(Sci::SCI_LINEFROMPOSITION, static_cast<unsigned long>(selEnd)) -
                 ed()->SendScintilla(Sci::SCI_LINEFROMPOSITION, static_cast<unsigned long>(selStart)),
             long(step));
    // The caret is two steps down by now, so two presses without Shift bring caret and view back
    // to the top.
    QTest::keyClick(ed(), Qt::Key_PageUp);
    QTest::keyClick(ed(), Qt::Key_PageUp);
    ed()->getCursorPosition(&line, &index);
    QCOMPARE(line, 0);
    QCOMPARE(ed()->firstVisibleLine(), 0);
}

void OptionsTest::groupUndo()
{
    // The three letters are typed one by one. With grouping a single undo takes them all back,
    // without it only the last one, which leaves "ab".
    for (bool grouped : {true, false}) {
        TEditorOptions o = DefaultEditorOptions();
        o.set(eoGroupUndo, grouped);
        eo()->setOptions(o);
        ed()->setText("");
        QTest::keyClicks(ed(), "abc");
        ed()->undo();
        QCOMPARE(ed()->text(), grouped ? QString() : QString("ab"));
    }
}

void OptionsTest::trimmingLeavesUneditedLinesAlone()
{
    // A loaded text keeps its blanks while the caret only passes through; an edited line loses
    // them once the caret leaves it, and undoing that brings them back for good.
    const QString text = "a  \nb  \nc  ";
    // No options are set here; the test counts on TrimTrailingSpaces being on in a fresh editor.
    ed()->setText(text);
    setCaret(0, 3);
    QTest::keyClick(ed(), Qt::Key_Down);
    QTest::keyClick(ed(), Qt::Key_Down);
    QTest::keyClick(ed(), Qt::Key_Up);
    QCOMPARE(ed()->text(), text);
    QTest::keyClick(ed(), Qt::Key_X);
    QCOMPARE(ed()->text(), QString("a  \nb  x\nc  "));
    // Puts a blank in front of the x: Left goes to column 3, the blank makes the line "b   x", and
    // End returns behind the x. The blanks inside the line are not trailing, so nothing is
    // trimmed.
    QTest::keyClick(ed(), Qt::Key_Left);
    QTest::keyClick(ed(), Qt::Key_Space);
    QTest::keyClick(ed(), Qt::Key_End);
    QCOMPARE(ed()->text(), QString("a  \nb   x\nc  "));
    QTest::keyClick(ed(), Qt::Key_Backspace);
    QTest::keyClick(ed(), Qt::Key_Up);
    QCOMPARE(ed()->text(), QString("a  \nb\nc  "));
    // Undo brings the three blanks back, and leaving the line with Down must not trim them again:
    // an undone trim does not count as a new edit.
    QTest::keyClick(ed(), Qt::Key_Z, Qt::ControlModifier);
    QTest::keyClick(ed(), Qt::Key_Down);
    QCOMPARE(ed()->text(), QString("a  \nb   \nc  "));
    // The line still being edited is trimmed on request (as before saving).
    setCaret(1, 4);
    QTest::keyClick(ed(), Qt::Key_Y);
    QTest::keyClick(ed(), Qt::Key_Space);
    QCOMPARE(ed()->text(), QString("a  \nb   y \nc  "));
    // The caret is still in the line, so leaving it cannot have caused the trim. Only the blank
    // behind the y goes; those between b and y stay.
    eo()->TrimEditedLine(true);
    QCOMPARE(ed()->text(), QString("a  \nb   y\nc  "));
}

void OptionsTest::mouse()
{
    ed()->setText("abcdef\nghijkl\nmnopqr");
    // Mouse events go to the viewport, the widget that the points from pointOf refer to.
    QWidget* vp = ed()->viewport();

    // Right click: moves the caret only with the option, and never out of the selection.
    for (bool moves : {false, true}) {
        eo()->setOptions(With(DefaultEditorOptions(), moves ? QStringList{"RightMouseMovesCursor"} : QStringList{},
                              {}));
        setCaret(0, 0);
        QTest::mouseClick(vp, Qt::RightButton, {}, pointOf(2, 3));
        int line = 0, index = 0;
        ed()->getCursorPosition(&line, &index);
        QCOMPARE(QPoint(index, line), moves ? QPoint(3, 2) : QPoint(0, 0));
    }
    // Runs with RightMouseMovesCursor still on from the last pass of the loop, so it is the
    // selection, not a missing option, that keeps the caret in place.
    ed()->setSelection(1, 0, 1, 6);
    QTest::mouseClick(vp, Qt::RightButton, {}, pointOf(1, 2));
    QCOMPARE(ed()->SendScintilla(Sci::SCI_GETSELECTIONSTART), long(ed()->positionFromLineIndex(1, 0)));
    QCOMPARE(ed()->SendScintilla(Sci::SCI_GETSELECTIONEND), long(ed()->positionFromLineIndex(1, 6)));

    // A press inside the selection starts a drag only with drag-and-drop editing.
    for (bool drags : {true, false}) {
        eo()->setOptions(With(DefaultEditorOptions(), {}, drags ? QStringList{} : QStringList{"DragDropEditing"}));
        ed()->setSelection(0, 0, 0, 4);
        QTest::mousePress(vp, Qt::LeftButton, {}, pointOf(0, 2));
        // With dragging allowed the press leaves the selection standing, since a drag may follow;
        // without it the press sets the caret and the selection is gone.
        QCOMPARE(selected(), drags);
        // Ends the press before the next pass; a button still held down would carry over into it.
        QTest::mouseRelease(vp, Qt::LeftButton, {}, pointOf(0, 2));
    }

    // Alt with a mouse drag: a column selection only with the option.
    for (bool columns : {true, false}) {
        eo()->setOptions(With(DefaultEditorOptions(), {}, columns ? QStringList{} : QStringList{"AltSetsColumnMode"}));
        setCaret(0, 0);
        const QPoint from = pointOf(0, 1), to = pointOf(2, 3);
        QTest::mousePress(vp, Qt::LeftButton, Qt::AltModifier, from);
        // Built by hand because QTest::mouseMove takes neither a button nor a modifier, and the
        // drag needs the left button and Alt held. A move event names no button of its own, only
        // those that are down.
        QMouseEvent move(QEvent::MouseMove, to, vp->mapToGlobal(to), Qt::NoButton, Qt::LeftButton, Qt::AltModifier);
        QApplication::sendEvent(vp, &move);
        QTest::mouseRelease(vp, Qt::LeftButton, Qt::AltModifier, to);
        // Both passes must select something; the option decides only the shape, so a drag that did
        // nothing cannot pass as "no column selection".
        QVERIFY(selected());
        QCOMPARE(bool(ed()->SendScintilla(Sci::SCI_SELECTIONISRECTANGLE)), columns);
    }
}

void OptionsTest::noSelection()
{
    eo()->setOptions(With(DefaultEditorOptions(), {"NoSelection"}, {}));
    ed()->setText("abcdef");
    setCaret(0, 1);
    QTest::keyClick(ed(), Qt::Key_Right, Qt::ShiftModifier);
    QVERIFY(!selected());
    // A double click selects a word in the usual case, so this covers the mouse as the line before
    // covers the keyboard.
    QTest::mouseDClick(ed()->viewport(), Qt::LeftButton, {}, pointOf(0, 2));
    QVERIFY(!selected());
    // Selections made by commands are taken back when the editor reports them.
    ed()->selectAll();
    // Waits, because the selection is taken back on the editor's report and not within selectAll
    // itself.
    QTRY_VERIFY(!selected());
    eo()->setOptions(DefaultEditorOptions());
    // The same key selects again once the option is off, which shows that the checks above failed
    // to select because of the option.
    QTest::keyClick(ed(), Qt::Key_Right, Qt::ShiftModifier);
    QVERIFY(selected());
}

void OptionsTest::droppedFiles()
{
    QCOMPARE(w->dropFilesAllowed, true);
    eo()->setOptions(With(DefaultEditorOptions(), {}, {"DropFiles"}));
    QCOMPARE(w->dropFilesAllowed, false);
    QMimeData files;
    // Only the address is needed; the file itself is never created.
    files.setUrls({QUrl::fromLocalFile(dir.filePath("spiel.vc"))});
    const QPoint at(20, 20);
    QDragEnterEvent enter(at, Qt::CopyAction, &files, Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(ed()->viewport(), &enter);
    QVERIFY(!enter.isAccepted());
    // Sent directly, although Qt itself delivers no drop after a refused enter, so that the drop
    // is shown to be refused in its own right.
    QDropEvent drop(QPointF(at), Qt::CopyAction, &files, Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(ed()->viewport(), &drop);
    QVERIFY(!drop.isAccepted());
    eo()->setOptions(DefaultEditorOptions());
    QCOMPARE(w->dropFilesAllowed, true);
}

void OptionsTest::scrollHint()
{
    QStringList lines;
    for (int i = 0; i < 300; ++i)
        lines << QString::number(i);
    ed()->setText(lines.join('\n'));
    QScrollBar* bar = ed()->verticalScrollBar();
    QLabel* hint = eo()->ScrollHint();
    // Makes sure the range is long enough, so that the bar does not cut the values set below it.
    QVERIFY(bar->maximum() > 50);

    // Without the option nothing shows; with it the hint names the top line while the thumb is
    // dragged, and goes when it is let go.
    eo()->setOptions(With(DefaultEditorOptions(), {}, {"ShowScrollHint"}));
    // Stands for the user holding the thumb; the value change that follows then counts as a drag.
    bar->setSliderDown(true);
    bar->setValue(10);
    QVERIFY(!hint->isVisible());
    bar->setSliderDown(false);

    eo()->setOptions(With(DefaultEditorOptions(), {"ShowScrollHint"}, {"ScrollHintFollows"}));
    bar->setSliderDown(true);
    bar->setValue(41);
    QVERIFY(hint->isVisible());
    QCOMPARE(hint->text(), QString("Oberste Zeile: 42"));
    const QPoint fixed = hint->pos();
    // The editor's area in screen coordinates, to compare with the position of the hint. Without
    // ScrollHintFollows the hint must lie in the right half of this area.
    const QRect edRect(ed()->mapToGlobal(QPoint(0, 0)), ed()->size());
    QVERIFY(edRect.contains(fixed));
    QVERIFY(fixed.x() > edRect.center().x());
    bar->setSliderDown(false);
    QVERIFY(!hint->isVisible());

    eo()->setOptions(With(DefaultEditorOptions(), {"ShowScrollHint", "ScrollHintFollows"}, {}));
    const QPoint mouse = edRect.topLeft() + QPoint(80, 150);
    QCursor::setPos(mouse);
    // The skip comes this late so that the checks above, which need no mouse, have already run.
    if (QCursor::pos() != mouse)
        QSKIP("this platform cannot place the mouse");
    bar->setSliderDown(true);
    bar->setValue(60);
    QVERIFY(hint->isVisible());
    // The following hint stands beside the mouse: its right edge is within 10 pixels of it, and
    // its height spans the mouse position.
    QVERIFY(qAbs(hint->geometry().right() - mouse.x()) < 10);
    QVERIFY(hint->geometry().top() <= mouse.y() && hint->geometry().bottom() >= mouse.y());
    bar->setSliderDown(false);
}

void OptionsTest::specialLineForeground()
{
    // A breakpoint line paints its text in the breakpoint colour, unless the option keeps the
    // text in its usual colours.
    ed()->setText("int a = 1;\nint b = 2;");
    TVexoDebugSyneditPlugin* plugin = w->plugin();
    plugin->Breakpoints().Add(2);
    plugin->Repaint();
    const long pos = ed()->positionFromLineIndex(1, 1);
    // Asks every indicator number whether it covers the position and colours text, so the test
    // does not depend on which numbers the plugin uses. It tells only that the text is coloured,
    // not in which colour.
    auto textColoured = [&](long pos) {
        for (int i = 0; i <= Sci::INDIC_MAX; ++i)
            if (ed()->SendScintilla(Sci::SCI_INDICATORVALUEAT, static_cast<unsigned long>(i), pos) &&
                ed()->SendScintilla(Sci::SCI_INDICGETSTYLE, static_cast<unsigned long>(i)) == Sci::INDIC_TEXTFORE)
                return true;
        return false;
    };
    QVERIFY(textColoured(pos));
    eo()->setOptions(With(DefaultEditorOptions(), {"SpecialLineDefaultFg"}, {}));
    QVERIFY(!textColoured(pos));
    // A colour used for the first time later follows the option as well.
    plugin->setCurrentLine(1);
    const long first = ed()->positionFromLineIndex(0, 1);
    QVERIFY(!textColoured(first));
    // Turning the option off must bring the colour back on both lines, also on the one that was
    // marked while the option was on.
    eo()->setOptions(DefaultEditorOptions());
    QVERIFY(textColoured(first));
    QVERIFY(textColoured(pos));
}

void OptionsTest::scrollArrows()
{
    QStringList lines;
    for (int i = 0; i < 300; ++i)
        lines << QString::number(i);
    ed()->setText(lines.join('\n'));
    QScrollBar* bar = ed()->verticalScrollBar();
    bar->setValue(0);
    // Filled by hand because QScrollBar::initStyleOption is protected. The style works out the
    // places of the arrow buttons from these values, so range, position and orientation must match
    // the real bar.
    QStyleOptionSlider opt;
    opt.initFrom(bar);
    opt.subControls = QStyle::SC_All;
    opt.orientation = bar->orientation();
    opt.minimum = bar->minimum();
    opt.maximum = bar->maximum();
    opt.sliderValue = opt.sliderPosition = bar->value();
    const QRect up = bar->style()->subControlRect(QStyle::CC_ScrollBar, &opt, QStyle::SC_ScrollBarSubLine, bar);
    const QRect down = bar->style()->subControlRect(QStyle::CC_ScrollBar, &opt, QStyle::SC_ScrollBarAddLine, bar);
    if (up.isEmpty())
        QSKIP("this style has no arrow buttons");
    // Taken with the default options, where the arrows are not disabled, as the picture to compare
    // with.
    const QImage plain = bar->grab().toImage();
    eo()->setOptions(With(DefaultEditorOptions(), {"DisableScrollArrows"}, {}));
    const QImage greyed = bar->grab().toImage();
    // At the top only the upward button is greyed.
    QVERIFY(plain.copy(up) != greyed.copy(up));
    // There is text below the view, so the downward button still has something to do and must look
    // as before.
    QCOMPARE(plain.copy(down), greyed.copy(down));
}

void OptionsTest::windowLayout()
{
    TfrmVexoEditorOptions* f = openForm();
    QVERIFY(f);
    QVERIFY(f->isVisible());
    QCOMPARE(f->windowTitle(), QString("About Editor"));
    QVERIFY(f->windowFlags() & Qt::Tool);
    QVERIFY(!f->isModal());
    auto* pc = f->findChild<QTabWidget*>("pctrl");
    QStringList tabs;
    // Hidden tabs still count in a QTabWidget, so they are sorted out here; the check after the
    // list makes sure that the hotkey tab is one of them.
    for (int i = 0; i < pc->count(); ++i)
        if (pc->isTabVisible(i))
            tabs << pc->tabText(i);
    QCOMPARE(tabs, (QStringList{"Optionen", "about QScintilla"}));
    QVERIFY(!pc->isTabVisible(pc->indexOf(f->findChild<QWidget*>("tsHotkeys"))));
    QCOMPARE(f->findChild<QPushButton*>("BtDefault")->text(), QString("Standard wiederherstellen"));
    QCOMPARE(f->findChild<QPushButton*>("BtCancel")->text(), QString("Abbrechen"));
    QVERIFY(f->findChild<QLabel*>("LinkLabelAbout1")->text().contains("riverbankcomputing.com"));
    QVERIFY(f->findChild<QLabel*>("LinkLabelAbout2")->text().contains("scintilla.org"));

    // One box per option, stacked in order; the defaults are the 13 of a fresh editor.
    QStringList on;
    int lastY = -1;
    for (int i = 0; i < kEditorOptionCount; ++i) {
        // The boxes are named after the option's number, cbox0 onwards, so the order of the
        // options, the names and Box() must stay in step.
        QCheckBox* box = f->findChild<QCheckBox*>(QString("cbox%1").arg(i));
        QVERIFY(box);
        QCOMPARE(box, f->Box(TEditorOption(i)));
        // Strictly greater, so two boxes at the same height fail as well; the start value of -1
        // lets the first box stand at 0.
        QVERIFY(box->y() > lastY);
        lastY = box->y();
        if (box->isChecked())
            on << EditorOptionInfos[i].ident;
    }
    // The comparison depends on the order, which is that of EditorOptionInfos.
    QCOMPARE(on, (QStringList{"AltSetsColumnMode", "AutoIndent", "AutoSizeMaxScrollWidth", "DragDropEditing",
                              "DropFiles", "EnhanceEndKey", "GroupUndo", "ScrollByOneLess", "ScrollPastEol",
                              "ShowScrollHint", "TabIndent", "TabsToSpaces", "TrimTrailingSpaces"}));
    QCOMPARE(f->Box(eoAltSetsColumnMode)->text(), QString("Spaltenweises Selektieren bei gedrückter Alt-Taste."));
    QCOMPARE(f->Box(eoTrimTrailingSpaces)->text(),
             QString("Nicht sichtbare Zeichen an Zeilenenden werden nicht gespeichert."));

    // Esc hides it; the main window stays usable meanwhile.
    f->findChild<QAction*>("AcClose2")->trigger();
    QVERIFY(!f->isVisible());
    QCOMPARE(f->findChild<QAction*>("AcClose2")->shortcut(), QKeySequence(Qt::Key_Escape));
}

void OptionsTest::okAppliesAndWritesCancelDoesNot()
{
    TfrmVexoEditorOptions* f = openForm();
    const TEditorOptions before = eo()->Options();

    // "Standard wiederherstellen" then "Abbrechen": the editor keeps its options, nothing written.
    f->Box(eoShowSpecialChars)->setChecked(true);
    f->Box(eoTabsToSpaces)->setChecked(false);
    f->findChild<QPushButton*>("BtDefault")->click();
    QVERIFY(!f->Box(eoShowSpecialChars)->isChecked());
    // Ticked after the defaults were restored, so that the boxes differ from the editor's options
    // and "Abbrechen" has something to throw away.
    f->Box(eoNoCaret)->setChecked(true);
    f->findChild<QPushButton*>("BtCancel")->click();
    QVERIFY(!f->isVisible());
    QCOMPARE(eo()->Options(), before);
    // init removed the file, so an empty section here means that neither button wrote one.
    QVERIFY(editorSection().isEmpty());

    // Opening again shows the editor's options, not the boxes left unconfirmed.
    f = openForm();
    QVERIFY(!f->Box(eoNoCaret)->isChecked());

    // OK with unchanged boxes still writes all keys.
    f->findChild<QPushButton*>("BtOk")->click();
    QVERIFY(!f->isVisible());
    QMap<QString, QString> keys = editorSection();
    // One key for each option, also for those that are off, which are written as 0.
    QCOMPARE(keys.size(), kEditorOptionCount);
    QCOMPARE(keys.value("DropFiles"), QString("1"));
    QCOMPARE(keys.value("NoCaret"), QString("0"));

    // A changed box changes the editor and its key.
    f = openForm();
    f->Box(eoShowSpecialChars)->setChecked(true);
    f->Box(eoDropFiles)->setChecked(false);
    f->findChild<QPushButton*>("BtOk")->click();
    QCOMPARE(ed()->whitespaceVisibility(), QsciScintilla::WsVisible);
    QVERIFY(!w->dropFilesAllowed);
    keys = editorSection();
    QCOMPARE(keys.value("ShowSpecialChars"), QString("1"));
    QCOMPARE(keys.value("DropFiles"), QString("0"));
    QCOMPARE(keys.size(), kEditorOptionCount);
}

void OptionsTest::readBackAtStart()
{
    // The options are read while the window starts, so the window from init has to go and the file
    // has to be complete before a new one is built.
    delete w;
    w = nullptr;
    QFile f(SettingsFilePath());
    QVERIFY(f.open(QIODevice::WriteOnly));
    // Names only four options and puts another section first, so the run also covers missing keys
    // and finding the right section.
    f.write("[main]\nSpeed=50\n[editor]\nShowSpecialChars=1\nTabsToSpaces=0\nDropFiles=0\nGroupUndo=kaputt\n");
    f.close();
    w = new TestWindow;
    w->show();
    QVERIFY(QTest::qWaitForWindowExposed(w));
    QVERIFY(eo()->has(eoShowSpecialChars));
    QVERIFY(!eo()->has(eoTabsToSpaces));
    QVERIFY(!eo()->has(eoDropFiles));
    // A value that is no number keeps the default.
    QVERIFY(eo()->has(eoGroupUndo));
    // Not named in the file, so the default, which is on, must hold.
    QVERIFY(eo()->has(eoAutoIndent));
    QCOMPARE(ed()->whitespaceVisibility(), QsciScintilla::WsVisible);
    QVERIFY(ed()->indentationsUseTabs());
    QVERIFY(!w->dropFilesAllowed);
    QCOMPARE(openForm()->Box(eoShowSpecialChars)->isChecked(), true);
}

void OptionsTest::unwritableSettings()
{
    // A folder where the settings file belongs: the choice still applies, and the learner is told
    // that it will not be kept.
    QVERIFY(QDir().mkpath(SettingsFilePath()));
    TfrmVexoEditorOptions* f = openForm();
    QStringList faults;
    // Collects the message in place of a box, so that the number and text of the messages can be
    // checked.
    f->FaultBox = [&](const QString& msg) { faults << msg; };
    f->Box(eoShowSpecialChars)->setChecked(true);
    f->findChild<QPushButton*>("BtOk")->click();
    // The option is taken over by the editor even though writing the file failed.
    QVERIFY(eo()->has(eoShowSpecialChars));
    QCOMPARE(faults.size(), 1);
    QVERIFY(faults[0].contains("nicht"));
    // The folder has to be removed here, since the QFile::remove in init cannot delete it and a
    // window started later would find it in place of its settings file.
    QVERIFY(QDir(SettingsFilePath()).removeRecursively());
}

QTEST_MAIN(OptionsTest)
#include "options_test.moc"
