// Search and replace: the search on a table of texts and options, find next with wrap-around, the
// replace confirmation's answers, the dialogs with their histories, and the window's commands.
#include <QtTest>

#include <QAbstractButton>
#include <QAction>
#include <QCheckBox>
#include <QComboBox>
#include <QGroupBox>
#include <QLabel>
#include <QPushButton>
#include <QRadioButton>
#include <Qsci/qsciscintilla.h>

#include "IdeTestSupport.h"
#include "fBrixelBuilderIDE.h"
#include "fDlgConfirmReplace.h"
#include "fDlgReplaceText.h"
#include "fDlgSearchText.h"
#include "uVexoSearch.h"

namespace {

// The message texts are compared as whole strings, so a changed wording or a missing full stop in
// the search code fails these tests. The tests join several messages with "|", so a message given
// twice is noticed too.
const QString kNotFound = "Suchtext nicht gefunden!";
const QString kBegin = "Anfang des Dokuments erreicht!";
const QString kEnd = "Ende des Dokuments erreicht!";

// "l1,c1,l2,c2" of the editor's selection (ordered), or of the caret twice.
QString Sel(QsciScintilla* ed)
{
    // getSelection gives the ends in text order, whichever end the caret is at. Without a
    // selection both pairs are the caret's, so a selection that collapsed to its end reads
    // "1,12,1,12" and can be told from "1,8,1,12".
    int l1 = 0, c1 = 0, l2 = 0, c2 = 0;
    if (ed->hasSelectedText()) {
        ed->getSelection(&l1, &c1, &l2, &c2);
    } else {
        ed->getCursorPosition(&l1, &c1);
        l2 = l1;
        c2 = c1;
    }
    return QString("%1,%2,%3,%4").arg(l1).arg(c1).arg(l2).arg(c2);
}

// Sets a selection from "l1,c1,l2,c2" (caret at the second place).
void Select(QsciScintilla* ed, const QString& where)
{
    // All four numbers have to be there, since the parts are taken by index. Two equal pairs, as
    // in "0,3,0,3", leave a bare caret and no selection.
    const QStringList p = where.split(',');
    ed->setSelection(p[0].toInt(), p[1].toInt(), p[2].toInt(), p[3].toInt());
}

// Options from letters: b backwards, c case, w whole words, r regex, k from caret, s selection
// only, q as find next does.
void SetOptions(TVexoSearch& s, const QString& o)
{
    // Each flag is assigned, not just switched on, so a letter that is missing clears its option.
    // The letter b is not handled here: the direction goes to RunSearch as its second argument,
    // and the callers work it out from the same string.
    s.gbSearchCaseSensitive = o.contains('c');
    s.gbSearchWholeWords = o.contains('w');
    s.gbSearchRegex = o.contains('r');
    s.gbSearchFromCaret = o.contains('k');
    s.gbSearchSelectionOnly = o.contains('s');
    s.quickSearch = o.contains('q');
}

}  // namespace

// Drives TVexoSearch on a bare editor, with the real message box and the runs of both dialogs
// replaced by callbacks, so that nothing waits for a user. The callbacks write what they are told
// into messages and questions, and answers feeds the replace confirmation. The table tests call
// RunSearch directly, while the dialog tests queue input with nextDialog and then call
// ShowSearchDialog. The last test builds the whole program window and uses the search object
// inside it. Qt Test runs init and cleanup around each test and each table row, so histories and
// options do not carry over.
class SearchTest : public QObject {
    Q_OBJECT
private slots:
    void initTestCase();
    void init();
    void cleanup();

    void search_data();
    void search();
    void findNextFollowsDialogSearch();
    void findNextInSelectionWrapsInside();
    void findNextEnabling();
    void replace_data();
    void replace();
    void confirmationPlacement_data();
    void confirmationPlacement();
    void dialogControls();
    void dialogHistoryAndCancel();
    void dialogInitialText();
    void windowCommands();

private:
    // Runs the next search dialog: fill sets its controls, then it closes with OK (or Cancel).
    void nextDialog(const std::function<void(TTextSearchDialog&)>& fill, bool ok = true);

    // cleanup deletes only the editor and clears both pointers, so neither may be used after it.
    QsciScintilla* ed = nullptr;
    TVexoSearch* s = nullptr;
    QStringList messages;
    QStringList questions;
    // Letters are taken from the front, one for each confirmation, so "YNY" answers three hits in
    // the order in which they are asked.
    QString answers;
};

void SearchTest::initTestCase()
{
    QuietOffscreenPlatform();
}

void SearchTest::init()
{
    // A new editor and search object for each row start with no search text, empty histories and
    // the default callbacks, which is what findNextEnabling and dialogInitialText build on.
    ed = new QsciScintilla;
    // The umlaut rows need this. Places are still counted in characters, not bytes: "Maß " takes
    // the columns 0 to 3, so "Größe" starts at 4 although ß is two bytes long in UTF-8.
    ed->setUtf8(true);
    ed->resize(600, 400);
    s = new TVexoSearch(ed, nullptr, ed);
    messages.clear();
    questions.clear();
    answers.clear();
    s->ShowMessage = [this](const QString& m) { messages << m; };
    // Y yes, N no, A yes to all, anything else (or none left) cancel.
    s->ExecConfirm = [this](TConfirmReplaceDialog& d) {
        // The question is stored before the answer is chosen, so the list also counts
        // confirmations that are cancelled.
        questions << d.lblConfirmation->text();
        // With no letters left the answer is cancel, so a run that asks more often than expected
        // ends there and shows up in the number of questions. Removing from an empty string does
        // nothing.
        const QChar a = answers.isEmpty() ? QChar('C') : answers[0];
        answers.remove(0, 1);
        return a == 'Y' ? TConfirmReplaceDialog::mrYes
               : a == 'N' ? TConfirmReplaceDialog::mrNo
               : a == 'A' ? TConfirmReplaceDialog::mrYesToAll
                          : TConfirmReplaceDialog::mrCancel;
    };
    // A dialog that no test has prepared stops the program at once instead of waiting for input.
    // The return is there only because the callback has to give an int.
    s->ExecSearchDialog = [](TTextSearchDialog&) -> int {
        qFatal("unexpected dialog");
        return 0;
    };
}

void SearchTest::cleanup()
{
    delete ed;
    ed = nullptr;
    s = nullptr;
}

void SearchTest::nextDialog(const std::function<void(TTextSearchDialog&)>& fill, bool ok)
{
    // The callback runs later, inside ShowSearchDialog, so it holds copies of fill and ok; a
    // reference to the caller's temporary function would be gone by then. It stays set for later
    // dialogs of the same test until nextDialog is called again. Clicking the real buttons sends
    // the input through the dialog's own closing code, and result() then tells OK from Cancel.
    s->ExecSearchDialog = [fill, ok](TTextSearchDialog& d) {
        fill(d);
        if (ok)
            d.btnOK->click();
        else
            d.btnCancel->click();
        return d.result();
    };
}

void SearchTest::search_data()
{
    // The columns before and after use the "l1,c1,l2,c2" form of Select and Sel. An empty message
    // stands for a hit.
    QTest::addColumn<QString>("text");
    QTest::addColumn<QString>("before");
    QTest::addColumn<QString>("find");
    QTest::addColumn<QString>("options");
    QTest::addColumn<QString>("after");
    QTest::addColumn<QString>("message");

    // Ignoring letter case, "beta" is found at 0,6 and 0,11 in the first line and at 1,0 and 1,8
    // in the second. The one at 1,0 is only the start of "betamax", so it drops out for whole
    // words, and the one at 0,11 has a capital B. The rows below choose between these four.
    const QString t = "alpha beta Beta\nbetamax beta\n";
    // Without k the caret does not matter: it stands in the second line, yet the hit is the first
    // one of the text.
    QTest::newRow("whole text starts at the top") << t << "1,5,1,5" << "beta" << "" << "0,6,0,10" << "";
    QTest::newRow("letter case ignored") << t << "0,0,0,0" << "BETA" << "" << "0,6,0,10" << "";
    QTest::newRow("letter case matched") << t << "0,0,0,0" << "Beta" << "c" << "0,11,0,15" << "";
    // Column 12 is inside "Beta", and the "eta" that is left no longer matches, so the next hit is
    // at the start of the second line.
    QTest::newRow("from caret") << t << "0,12,0,12" << "beta" << "k" << "1,0,1,4" << "";
    QTest::newRow("from caret, whole words") << t << "0,12,0,12" << "beta" << "kw" << "1,8,1,12" << "";
    // The search goes on from the end of the selection, column 10. From its start it would find
    // the selected word again and never move on.
    QTest::newRow("from a selection: after it") << t << "0,6,0,10" << "beta" << "k" << "0,11,0,15" << "";
    // The "beta" at 1,8 begins at the caret and so does not lie before it; the hit is the one at
    // 1,0.
    QTest::newRow("backwards from caret") << t << "1,8,1,8" << "beta" << "bk" << "1,0,1,4" << "";
    // Going backwards without k, the search starts from the end of the text, although the caret is
    // at 0,0.
    QTest::newRow("backwards, whole text from the end") << t << "0,0,0,0" << "beta" << "b" << "1,8,1,12" << "";
    // The first m in the text is at column 4 of "betamax", and the pattern takes the word
    // characters after it, giving "max" at 4 to 7.
    QTest::newRow("regular expression") << t << "0,0,0,0" << "m\\w*" << "r" << "1,4,1,7" << "";
    QTest::newRow("regex, case, whole words") << t << "0,0,0,0" << "[a-z]eta" << "rcw" << "0,6,0,10" << "";
    // Without q there is no wrap-around: the caret stays where it is and the message names the end
    // that was reached.
    QTest::newRow("end reached") << t << "1,12,1,12" << "beta" << "k" << "1,12,1,12" << kEnd;
    QTest::newRow("end reached, selection collapses to its end") << t << "1,8,1,12" << "beta" << "k" << "1,12,1,12"
                                                                 << kEnd;
    QTest::newRow("begin reached") << t << "0,3,0,3" << "beta" << "bk" << "0,3,0,3" << kBegin;
    // A failed search leaves a caret at the end it was heading for: going backwards at the start
    // of the selection, column 1, and going forwards at its end, as in the row for 1,12.
    QTest::newRow("begin reached, selection collapses to its start") << t << "0,1,0,4" << "beta" << "bk"
                                                                     << "0,1,0,1" << kBegin;
    QTest::newRow("not in the text") << t << "0,2,0,2" << "gamma" << "" << "0,2,0,2" << kNotFound;
    // The selection starts at column 8, in the middle of the first "beta", so that one is cut off
    // and "Beta" at 0,11 is the first hit that lies fully inside.
    QTest::newRow("selection only: inside") << t << "0,8,1,6" << "beta" << "s" << "0,11,0,15" << "";
    // Only "alpha" is selected. A search limited to a selection reports that the text was not
    // found, not that the end of the document was reached.
    QTest::newRow("selection only: not inside") << t << "0,0,0,5" << "beta" << "s" << "0,5,0,5" << kNotFound;
    // The caret is behind the G of "Größe", so only "größe" at 10 to 15 is left. Ö has to match ö
    // for it to be found, which a comparison that folds only ASCII letters would miss.
    QTest::newRow("umlauts, letter case ignored") << "Maß Größe größe" << "0,5,0,5" << "GRÖßE" << "k" << "0,10,0,15"
                                                  << "";
    QTest::newRow("umlauts, backwards") << "Maß Größe größe" << "0,15,0,15" << "maß" << "bk" << "0,0,0,3" << "";
    // With q the search that finds nothing up to the end starts again at the top, and no message
    // tells of it.
    QTest::newRow("find next wraps forwards") << t << "1,12,1,12" << "beta" << "q" << "0,6,0,10" << "";
    QTest::newRow("find next wraps backwards") << t << "0,3,0,3" << "beta" << "qb" << "1,8,1,12" << "";
    // A full round without a hit still gives the message, and the caret goes back to where it was.
    QTest::newRow("find next, not in the text") << t << "0,3,0,3" << "gamma" << "q" << "0,3,0,3" << kNotFound;
    // The pattern has five characters, so place 6 is one past its end, where the closing bracket
    // is missed. The caret stays put as in any failed search.
    QTest::newRow("broken regular expression") << t << "0,3,0,3" << "(beta" << "r" << "0,3,0,3"
                                               << "Der Suchtext ist kein gültiger regulärer Ausdruck (Fehler bei Zeichen 6).";
}

void SearchTest::search()
{
    QFETCH(QString, text);
    QFETCH(QString, before);
    QFETCH(QString, find);
    QFETCH(QString, options);
    QFETCH(QString, after);
    QFETCH(QString, message);
    ed->setText(text);
    Select(ed, before);
    SetOptions(*s, options);
    s->gsSearchText = find;
    // The first argument chooses replacing, the second going backwards. The result is the number
    // of hits dealt with: at most 1 when searching, the number of replacements when replacing.
    const int count = s->RunSearch(false, options.contains('b'));
    QCOMPARE(Sel(ed), after);
    QCOMPARE(messages.join('|'), message);
    // A search has one of two outcomes, a hit without a message or a message without a hit; both
    // together or neither fails here.
    QCOMPARE(count, message.isEmpty() ? 1 : 0);
    QCOMPARE(ed->text(), text);
}

void SearchTest::findNextFollowsDialogSearch()
{
    ed->setText("x = b1 + b22 + b3\n");
    nextDialog([](TTextSearchDialog& d) {
        d.setSearchText("b\\d+");
        d.setSearchRegularExpression(true);
    });
    // The search started by the dialog leaves quickSearch off; AcFindNextExecute switches it on,
    // which is what allows the silent wrap-around.
    s->ShowSearchDialog(false);
    QCOMPARE(ed->selectedText(), QString("b1"));
    QVERIFY(!s->quickSearch);
    // F3 goes on with the pattern, not with the text it matched; at the end it wraps silently.
    const QList<QPair<bool, QString>> steps = {
        {false, "b22"}, {false, "b3"}, {false, "b1"}, {true, "b3"}, {true, "b22"}};
    // From "b1" two steps forwards reach "b3" and the third wraps to "b1". One step backwards then
    // wraps the other way to "b3", and the next one gives "b22".
    for (const auto& [back, expected] : steps) {
        s->AcFindNextExecute(back);
        QCOMPARE(ed->selectedText(), expected);
    }
    QVERIFY(s->quickSearch);
    // At this point "b22" is selected, but that selection is the search's own hit and must not
    // become the search text. If it did, F3 would look for "b22" only and the pattern would be
    // lost.
    QCOMPARE(s->gsSearchText, QString("b\\d+"));
    QVERIFY(messages.isEmpty());
    // A text the user selects becomes the search text.
    ed->setSelection(0, 0, 0, 1);
    s->AcFindNextExecute(false);
    QCOMPARE(s->gsSearchText, QString("x"));
    QCOMPARE(messages, QStringList());
    // The text has a single "x", so find next goes once round and comes back to the same place,
    // without a message.
    QCOMPARE(Sel(ed), QString("0,0,0,1"));
}

void SearchTest::findNextInSelectionWrapsInside()
{
    // The selection from 0,0 to 1,5 holds four hits; the fifth, in the last line, lies outside it.
    // The first search replaces the selection by its hit, so the range has to be remembered apart
    // from what the editor shows as selected.
    ed->setText("ab ab\nab ab\nab\n");
    ed->setSelection(0, 0, 1, 5);
    nextDialog([](TTextSearchDialog& d) {
        d.setSearchText("ab");
        d.setSearchInSelectionOnly(true);
    });
    s->ShowSearchDialog(false);
    QCOMPARE(Sel(ed), QString("0,0,0,2"));
    // Each find next moves on inside the first selection and wraps there, never reaching line 3.
    for (const char* expected : {"0,3,0,5", "1,0,1,2", "1,3,1,5", "0,0,0,2"}) {
        s->AcFindNextExecute(false);
        QCOMPARE(Sel(ed), QString(expected));
    }
    // The current hit is the first of the range, so one step back wraps to the last one inside it,
    // at 1,3, and not to the "ab" of the last line.
    s->AcFindNextExecute(true);
    QCOMPARE(Sel(ed), QString("1,3,1,5"));
    QVERIFY(messages.isEmpty());
}

void SearchTest::findNextEnabling()
{
    ed->setText("one two\nthree\n");
    // With neither a selection nor a remembered search text there is nothing to look for.
    QVERIFY(!s->FindNextEnabled());
    ed->setSelection(0, 0, 1, 2);
    // A selection that runs over a line break does not count as a search text; the next one, "two"
    // within a line, does.
    QVERIFY(!s->FindNextEnabled());
    ed->setSelection(0, 4, 0, 7);
    QVERIFY(s->FindNextEnabled());
    ed->setCursorPosition(1, 0);
    s->gsSearchText = "two";
    // The caret stands alone here, so the remembered text is enough to enable the command.
    QVERIFY(s->FindNextEnabled());
}

void SearchTest::replace_data()
{
    QTest::addColumn<QString>("before");
    QTest::addColumn<QString>("find");
    QTest::addColumn<QString>("with");
    QTest::addColumn<QString>("options");
    QTest::addColumn<QString>("answers");
    QTest::addColumn<QString>("after");
    // asked is the number of confirmations, replaced is what RunSearch returns. They differ after
    // a no, a cancel or a yes to all.
    QTest::addColumn<int>("asked");
    QTest::addColumn<int>("replaced");
    QTest::addColumn<QString>("message");

    // Text "a1 a2\na3"; the caret before stands at 0,0 unless a selection is given.
    QTest::newRow("yes, no, yes") << "0,0,0,0" << "a" << "b" << "" << "YNY" << "b1 a2\nb3" << 3 << 2 << "";
    // Each replacement is two characters longer, so after the first one "a2" has moved from column
    // 3 to column 5. Places worked out on the old text would hit the wrong characters.
    QTest::newRow("longer text moves the rest") << "0,0,0,0" << "a" << "xyz" << "" << "YYY" << "xyz1 xyz2\nxyz3" << 3
                                                << 3 << "";
    // Here the text shrinks by two characters at a time: what is left of "a1 a2" is the blank
    // between the two, and of "a3" nothing.
    QTest::newRow("shorter text moves the rest") << "0,0,0,0" << "a\\d" << "" << "r" << "YYY" << " \n" << 3 << 3 << "";
    // The first answer covers the hit it was asked for and the ones after it, so one question
    // leads to three replacements. The capital A matches because letter case is ignored.
    QTest::newRow("yes to all asks no more") << "0,0,0,0" << "A" << "b" << "" << "A" << "b1 b2\nb3" << 1 << 3 << "";
    QTest::newRow("cancel keeps what is done") << "0,0,0,0" << "a" << "b" << "" << "YC" << "b1 a2\na3" << 2 << 1 << "";
    // The first question is about "a3" and is accepted, the second about "a2" and is cancelled,
    // which is why only the last line changes.
    QTest::newRow("backwards asks from the end") << "0,0,0,0" << "a" << "b" << "b" << "YC" << "a1 a2\nb3" << 2 << 1 << "";
    // In the replacement $1 is the group, $& the whole match and \$ a plain dollar sign. For "a1"
    // this gives "<", "1", "a1", "$" and ">", that is "<1a1$>".
    QTest::newRow("regex groups") << "0,0,0,0" << "a(\\d)" << "<$1$&\\$>" << "r" << "A" << "<1a1$> <2a2$>\n<3a3$>" << 1
                                  << 3 << "";
    // The end of the range has to move with the text. The selection ends at column 5, but after
    // the first replacement "a2" stands at 5 to 7; with the old end it would be left out. "a3" is
    // outside in either case.
    QTest::newRow("selection only, longer text") << "0,0,0,5" << "a" << "xyz" << "s" << "A" << "xyz1 xyz2\na3" << 1 << 2
                                                 << "";
    QTest::newRow("from caret") << "0,2,0,2" << "a" << "b" << "k" << "A" << "a1 b2\nb3" << 1 << 2 << "";
    // The pattern matches the empty place at the start of each line. After inserting, the search
    // has to go on behind that place, or it would match there again and never end.
    QTest::newRow("empty matches insert") << "0,0,0,0" << "^" << "// " << "r" << "A" << "// a1 a2\n// a3" << 1 << 2 << "";
    // Replacing "a" by "a" would change nothing, so there is no question, no replacement and no
    // message either.
    QTest::newRow("same text asks nothing") << "0,0,0,0" << "a" << "a" << "" << "" << "a1 a2\na3" << 0 << 0 << "";
    QTest::newRow("all declined: no message") << "0,0,0,0" << "a" << "b" << "" << "NNN" << "a1 a2\na3" << 3 << 0 << "";
    QTest::newRow("cancel at once: no message") << "0,0,0,0" << "a" << "b" << "" << "C" << "a1 a2\na3" << 1 << 0 << "";
    QTest::newRow("not in the text") << "0,0,0,0" << "z" << "b" << "" << "" << "a1 a2\na3" << 0 << 0 << kNotFound;
    // Nothing follows the caret, but the text does hold hits before it, so the message is about
    // the end of the document and not about a text that was not found.
    QTest::newRow("from caret, none after it") << "1,2,1,2" << "a" << "b" << "k" << "" << "a1 a2\na3" << 0 << 0 << kEnd;
}

void SearchTest::replace()
{
    QFETCH(QString, before);
    QFETCH(QString, find);
    QFETCH(QString, with);
    QFETCH(QString, options);
    QFETCH(QString, answers);
    QFETCH(QString, after);
    QFETCH(int, asked);
    QFETCH(int, replaced);
    QFETCH(QString, message);
    const QString text = "a1 a2\na3";
    ed->setText(text);
    Select(ed, before);
    SetOptions(*s, options);
    s->gsSearchText = find;
    s->gsReplaceText = with;
    // The variable made by QFETCH hides the member of the same name. Without this-> the callback
    // would see no letters and cancel each run at its first question.
    this->answers = answers;
    const int count = s->RunSearch(true, options.contains('b'));
    QCOMPARE(ed->text(), after);
    QCOMPARE(questions.size(), asked);
    // The question shows the search text as typed, so for a regular expression it is the pattern
    // and not the characters it matched.
    for (const QString& q : questions)
        QCOMPARE(q, QString("Dieses Vorkommen von \"%1\" ersetzen?").arg(find));
    QCOMPARE(messages.join('|'), message);
    QCOMPARE(count, replaced);
    // The replacements of one command go back in one undo step.
    if (count > 0) {
        // A single undo has to bring the whole text back. If three replacements were three undo
        // steps, only the last one would be reverted and the comparison would fail.
        ed->undo();
        QCOMPARE(ed->text(), text);
    }
}

void SearchTest::confirmationPlacement_data()
{
    // rect is the area the dialog should stay in, x and y1 are the left and upper place of the
    // hit, and placed is the corner expected for the dialog.
    QTest::addColumn<QRect>("rect");
    QTest::addColumn<int>("x");
    QTest::addColumn<int>("y1");
    QTest::addColumn<QPoint>("placed");

    // The window is 328 x 98; the line is 16 pixels high.
    const QRect r(0, 0, 800, 600);
    QTest::newRow("upper part: below the line") << r << 100 << 100 << QPoint(100, 120);
    // What counts is the lower edge of the line, 384 + 16 = 400, which is exactly two thirds of
    // 600 and still goes below, 4 pixels under the line at 404. One pixel more, 385, gives 401 and
    // moves the dialog above: 385 - 98 - 4 = 283.
    QTest::newRow("at two thirds: still below") << r << 100 << 384 << QPoint(100, 404);
    QTest::newRow("lower third: above the line") << r << 100 << 385 << QPoint(100, 385 - 98 - 4);
    // From 700 the dialog would reach to 1028, so it is moved left until its right edge is at 800,
    // which puts it at 472.
    QTest::newRow("right edge: pulled in") << r << 700 << 100 << QPoint(800 - 328, 120);
    // The dialog is 128 pixels wider than the area, so it sticks out by 64 on each side: 50 - 64 =
    // -14. Pulling it in at one edge could not make it fit.
    QTest::newRow("narrow window: centred on it") << QRect(50, 0, 200, 600) << 60 << 100 << QPoint(50 - 64, 120);
    // The two thirds are measured from the top of the area, not of the screen: 300 + 200 = 500.
    // With 450 the line ends at 466 and the dialog goes below; with 490 in the next row it ends at
    // 506 and the dialog goes above, at 388.
    QTest::newRow("window lower on the screen") << QRect(10, 300, 800, 300) << 20 << 450 << QPoint(20, 470);
    QTest::newRow("window lower, its last third") << QRect(10, 300, 800, 300) << 20 << 490 << QPoint(20, 388);
}

void SearchTest::confirmationPlacement()
{
    QFETCH(QRect, rect);
    QFETCH(int, x);
    QFETCH(int, y1);
    QFETCH(QPoint, placed);
    TConfirmReplaceDialog d;
    // The places in the table are worked out from this size, so a changed layout is reported here
    // first and not as a wrong position.
    QCOMPARE(d.frameGeometry().size(), QSize(328, 98));
    d.PrepareShow(rect, x, y1, y1 + 16, "<b>a</b>");
    QCOMPARE(d.pos(), placed);
    QCOMPARE(d.lblConfirmation->text(), QString("Dieses Vorkommen von \"<b>a</b>\" ersetzen?"));
    // With the label's automatic format the tags would be taken as markup and the learner would
    // see a bold "a" instead of the text searched for.
    QCOMPARE(d.lblConfirmation->textFormat(), Qt::PlainText);
}

void SearchTest::dialogControls()
{
    // Collects the captions of named controls for one comparison. A group box keeps its caption in
    // title, the others give theirs through the "text" property. A name that is not found yields
    // an entry such as "<btnOK fehlt>", so the failed comparison says which control is missing.
    auto texts = [](QDialog& d, const QStringList& names) {
        QStringList out;
        for (const QString& n : names) {
            QObject* o = d.findChild<QObject*>(n);
            if (auto* g = qobject_cast<QGroupBox*>(o))
                out << g->title();
            else
                out << (o ? o->property("text").toString() : "<" + n + " fehlt>");
        }
        return out;
    };
    // The order has to match the expected lists below, entry by entry. Label2 is added only for
    // the replace dialog, since it belongs to the replacement text.
    const QStringList names = {"Label1", "rgSearchDirection", "rbForward", "rbBackward", "gbSearchOptions",
                               "cbSearchCaseSensitive", "cbSearchWholeWords", "cbRegularExpression", "rGroupBegin",
                               "rbFromStart", "rbFromCursor", "rGroupScope", "rbWholeText", "rbSelection", "btnOK",
                               "btnCancel"};
    TTextSearchDialog sd;
    QCOMPARE(sd.windowTitle(), QString("Suchen"));
    QCOMPARE(sd.size(), QSize(332, 220));
    QCOMPARE(texts(sd, names),
             (QStringList{"&Suchen nach:", "Richtung", "Vorwärts", "Rückwärts", "Optionen", "Groß-/Kleinschreibung",
                          "Nur ganze Wörter", "Regular expression", "Beginn", "Textanfang", "Ab Cursor", "Bereich",
                          "Gesamter Text", "Markierter Text", "OK", "Abbrechen"}));
    QVERIFY(sd.btnOK->isDefault());
    QVERIFY(sd.cbSearchText->isEditable());
    // A new dialog stands at forwards, from the start, in the whole text.
    QVERIFY(!sd.SearchBackwards() && !sd.SearchFromCursor() && !sd.SearchInSelectionOnly());
    TTextReplaceDialog rd;
    QCOMPARE(rd.windowTitle(), QString("Suchen und Ersetzen"));
    QCOMPARE(rd.size(), QSize(332, 243));
    QCOMPARE(texts(rd, names + QStringList{"Label2"}),
             (QStringList{"&Suchen nach:", "Richtung", "&Vorwärts", "&Rückwärts", "Optionen", "Groß-/Kleinschreibung",
                          "Ganze Wörter", "Regular expression", "Beginn", "Textanfang", "Ab Cursor", "Bereich",
                          "Gesamter Text", "Markierter Text", "OK", "Abbrechen", "E&rsetzen mit:"}));
    // Every caption fits its control, and nothing overlaps the replacement text.
    for (QAbstractButton* b : rd.findChildren<QAbstractButton*>())
        if (!qobject_cast<QPushButton*>(b))
            QVERIFY2(b->sizeHint().width() <= b->width(), qPrintable(b->text()));
    // The replace dialog has one more input row than the search dialog, so the group of the
    // direction must begin below it, and OK must still end within the dialog's height of 243.
    QVERIFY(rd.rgSearchDirection->y() >= rd.cbReplaceText->geometry().bottom());
    QVERIFY(rd.btnOK->geometry().bottom() < 243);
    TConfirmReplaceDialog cd;
    QCOMPARE(cd.windowTitle(), QString("Ersetzen bestätigen"));
    QCOMPARE(cd.size(), QSize(328, 98));
    QCOMPARE((QStringList{cd.btnReplace->text(), cd.btnSkip->text(), cd.btnCancel->text(), cd.btnReplaceAll->text()}),
             (QStringList{"&Ja", "&Nein", "Abbrechen", "Ja für &alle"}));
    QVERIFY(cd.btnReplace->isDefault());
    // The history reads as its first ten lines.
    QStringList twelve;
    for (int i = 1; i <= 12; ++i)
        twelve << QString("t%1").arg(i);
    // The text is set before the history, because filling the list must not overwrite what stands
    // in the input field. The last check of this test looks at that.
    sd.setSearchText("eingabe");
    // Twelve entries and a closing line break go in; t1 to t10 come back, without a line break at
    // the end.
    sd.setSearchTextHistory(twelve.join("\r\n") + "\r\n");
    QCOMPARE(sd.SearchTextHistory(), twelve.mid(0, 10).join("\r\n"));
    QCOMPARE(sd.SearchText(), QString("eingabe"));
}

void SearchTest::dialogHistoryAndCancel()
{
    // Each text searched for below occurs here, so no search ends with a message.
    ed->setText("t1 t2 t3 t4 t5 t6 t7 t8 t9 t10 t11 T3\n");
    for (int i = 1; i <= 11; ++i) {
        nextDialog([i](TTextSearchDialog& d) { d.setSearchText(QString("t%1").arg(i)); });
        s->ShowSearchDialog(false);
    }
    // The newest entry comes first and ten are kept, so the eleventh search has pushed out "t1".
    QCOMPARE(s->gsSearchTextHistory.split("\r\n"),
             (QStringList{"t11", "t10", "t9", "t8", "t7", "t6", "t5", "t4", "t3", "t2"}));
    // A text already there (in any letter case) moves to the top in its new form.
    nextDialog([](TTextSearchDialog& d) { d.setSearchText("T3"); });
    s->ShowSearchDialog(false);
    // "T3" takes the place of "t3" instead of adding an entry. The list stays at ten, and "t2" at
    // its end is not pushed out.
    QCOMPARE(s->gsSearchTextHistory.split("\r\n"),
             (QStringList{"T3", "t11", "t10", "t9", "t8", "t7", "t6", "t5", "t4", "t2"}));
    QCOMPARE(s->gsSearchText, QString("T3"));

    // The replace dialog keeps both histories and hands the options over both ways.
    nextDialog([](TTextSearchDialog& d) {
        // The cast is right only because ShowSearchDialog(true) passes the replace dialog. A
        // comparison that fails in here leaves just this function; the test is marked as failed,
        // and the dialog is still closed by nextDialog.
        auto& r = static_cast<TTextReplaceDialog&>(d);
        QCOMPARE(r.SearchText(), QString("T3"));
        QCOMPARE(r.SearchTextHistory().section("\r\n", 0, 0), QString("T3"));
        r.setReplaceText("neu");
        r.setSearchText("t1");
        r.setSearchBackwards(true);
        r.setSearchCaseSensitive(true);
        r.setSearchWholeWords(true);
        r.setSearchFromCursor(true);
        r.setSearchInSelectionOnly(true);
        r.setSearchRegularExpression(true);
    });
    // Should the replacing started by OK come to a hit, its first question is cancelled. This part
    // is about the options and the histories, not about the text.
    answers = "C";
    s->ShowSearchDialog(true);
    QCOMPARE(s->gsReplaceText, QString("neu"));
    QCOMPARE(s->gsReplaceTextHistory, QString("neu"));
    // "t1" had dropped out of the history earlier and now comes back at the top, in front of "T3".
    QCOMPARE(s->gsSearchTextHistory.section("\r\n", 0, 1), QString("t1\r\nT3"));
    QVERIFY(s->gbSearchBackwards && s->gbSearchCaseSensitive && s->gbSearchWholeWords && s->gbSearchFromCaret &&
            s->gbSearchSelectionOnly && s->gbSearchRegex);

    // Cancel leaves every option, text and history as it was, whatever was changed in the dialog.
    const QString history = s->gsSearchTextHistory;
    nextDialog(
        [](TTextSearchDialog& d) {
            auto& r = static_cast<TTextReplaceDialog&>(d);
            // The dialog is a fresh look at the search object's fields, so the options accepted
            // with the last OK have to show up in it before anything is changed.
            QVERIFY(r.SearchBackwards() && r.SearchCaseSensitive() && r.SearchWholeWords() && r.SearchFromCursor() &&
                    r.SearchInSelectionOnly() && r.SearchRegularExpression());
            QCOMPARE(r.ReplaceText(), QString("neu"));
            r.setSearchText("anders");
            r.setReplaceText("anders");
            r.setSearchBackwards(false);
            r.setSearchCaseSensitive(false);
            r.setSearchRegularExpression(false);
        },
        false);
    const QString textBefore = ed->text();
    // After Cancel nothing is copied back and no replacing starts, so the fields, both histories
    // and the editor's text are compared with their state before the dialog.
    s->ShowSearchDialog(true);
    QCOMPARE(s->gsSearchText, QString("t1"));
    QCOMPARE(s->gsReplaceText, QString("neu"));
    QCOMPARE(s->gsSearchTextHistory, history);
    QCOMPARE(s->gsReplaceTextHistory, QString("neu"));
    QVERIFY(s->gbSearchBackwards && s->gbSearchCaseSensitive && s->gbSearchRegex);
    QCOMPARE(ed->text(), textBefore);
}

void SearchTest::dialogInitialText()
{
    ed->setText("alpha beta\ngamma\n");
    QString proposed;
    // Notes the proposed text and then cancels. With OK that text would be remembered, and the
    // later steps would no longer show where a proposal comes from.
    auto look = [&proposed](TTextSearchDialog& d) {
        proposed = d.SearchText();
        d.btnCancel->click();
        return d.result();
    };
    s->ExecSearchDialog = look;
    // Nothing remembered: the word at the caret.
    ed->setCursorPosition(0, 8);
    // Column 8 is in the middle of "beta", which takes up the columns 6 to 10; the whole word is
    // proposed, not just the part behind the caret.
    s->ShowSearchDialog(false);
    QCOMPARE(proposed, QString("beta"));
    // A selection within one line comes first.
    ed->setSelection(0, 1, 0, 4);
    s->ShowSearchDialog(false);
    // A selection is taken exactly as it is and not widened to the word "alpha".
    QCOMPARE(proposed, QString("lph"));
    // A selection over several lines does not; the remembered text does.
    s->gsSearchText = "früher";
    ed->setSelection(0, 1, 1, 2);
    s->ShowSearchDialog(true);
    // The caret's word would be available here as well, so this also shows that the remembered
    // text goes before it.
    QCOMPARE(proposed, QString("früher"));
}

void SearchTest::windowCommands()
{
    // This test uses a complete window with its own editor and search object; the pair made by
    // init is not involved.
    TfrmBrixelBuilderIDE w;
    w.show();
    QVERIFY(QTest::qWaitForWindowExposed(&w));
    // The object is looked up by its name, so renaming it in the window breaks this test at the
    // next check.
    auto* ws = w.findChild<TVexoSearch*>("search");
    QVERIFY(ws);
    QStringList shown;
    ws->ShowMessage = [&shown](const QString& m) { shown << m; };
    QsciScintilla* e = w.editor();
    // As a whole word "n" occurs three times, at 0,4 and at 2,3 and 2,7. The letter is also in
    // "int" and "endwhile", and those two must be passed over by searching and later by replacing.
    e->setText("int n = 0;\nwhile (true)\n   n = n + 1;\nendwhile\n");
    e->setCursorPosition(0, 0);
    QVERIFY(!w.AcFindNext->isEnabled() && !w.AcFindPrev->isEnabled());
    QVERIFY(w.AcFind->isEnabled() && w.AcFindReplace->isEnabled());
    // Ctrl+F's action opens the dialog; F3 follows and wraps.
    ws->ExecSearchDialog = [](TTextSearchDialog& d) {
        d.setSearchText("n");
        d.setSearchWholeWords(true);
        d.btnOK->click();
        return d.result();
    };
    w.AcFind->trigger();
    QCOMPARE(Sel(e), QString("0,4,0,5"));
    QVERIFY(w.AcFindNext->isEnabled() && w.AcFindPrev->isEnabled());
    w.activateWindow();
    // A shortcut reaches its action only in the active window, so the key presses below have to
    // wait for this.
    QVERIFY(QTest::qWaitForWindowActive(&w));
    e->setFocus();
    QTest::keyClick(e, Qt::Key_F3);
    QCOMPARE(Sel(e), QString("2,3,2,4"));
    QTest::keyClick(e, Qt::Key_F3);
    QTest::keyClick(e, Qt::Key_F3);
    // From 2,3 the two presses go to 2,7 and then round to 0,4. Shift+F3 wraps back from there to
    // 2,7.
    QCOMPARE(Sel(e), QString("0,4,0,5"));
    QTest::keyClick(e, Qt::Key_F3, Qt::ShiftModifier);
    QCOMPARE(Sel(e), QString("2,7,2,8"));
    QCOMPARE(shown, QStringList());
    // No replacing while the program runs or is paused.
    w.AcStep->trigger();
    // After a single step the program is paused but still counts as running, and that is enough to
    // lock replacing. Searching stays possible, as it does not change the text.
    QVERIFY(w.IsRunning());
    QVERIFY(!w.AcFindReplace->isEnabled());
    QVERIFY(w.AcFind->isEnabled() && w.AcFindNext->isEnabled());
    w.SetSpeed(100);
    w.AcStart->trigger();
    QVERIFY(!w.AcFindReplace->isEnabled());
    ws->gsReplaceText = "m";
    // The disabled action is not the only barrier: called directly, RunSearch refuses as well and
    // returns 0, although the text has an "n" to replace.
    QCOMPARE(ws->RunSearch(true, false), 0);
    w.AcStop->trigger();
    QVERIFY(!w.IsRunning());
    QVERIFY(w.AcFindReplace->isEnabled());
    // Ctrl+R with its confirmation.
    ws->ExecSearchDialog = [](TTextSearchDialog& d) {
        // Only the replacement is filled in. The search text "n" and the whole words option are
        // still those of the search done with Ctrl+F.
        static_cast<TTextReplaceDialog&>(d).setReplaceText("k");
        d.btnOK->click();
        return d.result();
    };
    QStringList asked;
    ws->ExecConfirm = [&asked](TConfirmReplaceDialog& d) {
        asked << d.lblConfirmation->text();
        return int(TConfirmReplaceDialog::mrYesToAll);
    };
    QTest::keyClick(e, Qt::Key_R, Qt::ControlModifier);
    QCOMPARE(asked, QStringList{"Dieses Vorkommen von \"n\" ersetzen?"});
    // One yes to all covers the three separate "n", and "int" and "endwhile" are unchanged, so the
    // whole words option was kept for replacing.
    QCOMPARE(e->text(), QString("int k = 0;\nwhile (true)\n   k = k + 1;\nendwhile\n"));
}

QTEST_MAIN(SearchTest)
#include "search_test.moc"
