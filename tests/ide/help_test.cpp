// The help window: its pages line by line with their styles, and how F1 and Esc show and hide it.
#include <QtTest>
#include <QPushButton>

#include <QAction>
#include <QAbstractTextDocumentLayout>
#include <QScrollBar>
#include <QTabWidget>
#include <QTextBlock>
#include <QTextBrowser>
#include <QTextEdit>
#include <Qsci/qsciscintilla.h>

#include "IdeTestSupport.h"
#include "fBrixelBuilderIDE.h"
#include "fVexoHelp.h"
#include "uVcSandbox.h"
#include "uVexoSandbox.h"

namespace {

// The sandbox base with nothing of its own: "message" is its one built-in.
class TBaseSandbox : public vexo::TVexoSandBox {
public:
    std::string Debug() const override { return std::string(); }
    void setStd() override {}
};

// A page as lines; each run of one style starts with its tag: {h} heading (bold, underlined),
// {b} bold, {i} italic, {r} regular.
QStringList StyledLines(const QTextEdit* box)
{
    QStringList lines;
    for (QTextBlock b = box->document()->begin(); b.isValid(); b = b.next()) {
        QString line;
        for (auto it = b.begin(); !it.atEnd(); ++it) {
            const QTextFragment frag = it.fragment();
            const QTextCharFormat f = frag.charFormat();
            const bool bold = f.fontWeight() >= QFont::Bold;
            const QString tag = bold && f.fontUnderline() ? "{h}" : bold ? "{b}" : f.fontItalic() ? "{i}" : "{r}";
            line += tag + frag.text();
        }
        lines << line;
    }
    // Every line ends with a line break, so the document ends with an empty one.
    if (!lines.isEmpty() && lines.last().isEmpty())
        lines.removeLast();
    return lines;
}

}  // namespace

class HelpTest : public QObject {
    Q_OBJECT
private slots:
    void initTestCase();
    void syntaxPage();
    void baseSandbox();
    void gameSandbox();
    void showAndHide();
    void languagePage();
    void f1OnAKeyword();
};

void HelpTest::initTestCase()
{
    QuietOffscreenPlatform();
}

void HelpTest::syntaxPage()
{
    TBaseSandbox sb;
    TFrmVexoHelp help;
    help.Load(sb);
    const QStringList expected = {
        "{h}Vergleichsoperatoren:",
        "",
        "{b}<=  {r}kleiner gleich",
        "{b}>=  {r}grösser gleich",
        "{b}==  {r}gleich",
        "{b}<>  {r}ungleich",
        "{b}<   {r}kleiner",
        "{b}>   {r}grösser",
        "",
        "{h}Operatoren:",
        "",
        "{b}+   {i}int   {r}Addition / Stringkonkat",
        "{b}-   {i}int   {r}Substraktion",
        "{b}*   {i}int   {r}Multiplikation",
        "{b}/   {i}float {r}Division",
        "{b}div {i}int   {r}ganzzahlige Division",
        "{b}%   {i}int   {r}Restdivision",
        "{b}or  {i}bool  {r}oder",
        "{b}and {i}bool  {r}und",
        "{b}not {i}bool  {r}unäreres nicht",
        "",
        "{i}Operatoren sind nach Bindung aufsteigend sortiert",
        "",
        "{h}Typen:",
        "",
        "{b}void{r}   ",
        "{b}bool{r}   TRUE, FALSE",
        "{b}int{r}    -2.147.483.648 .. 2.147.483.647",
        "{b}float{r}  5.0 x 10^-324 .. 1.7 x 10^308",
        "{b}string{r} Zeichenkette mit \" geklammert",
        "{b}key{r}    kNone, kLeft, kRight, kDown, kRotate",
    };
    QCOMPARE(StyledLines(help.rvSyntax), expected);
}

void HelpTest::baseSandbox()
{
    TBaseSandbox sb;
    TFrmVexoHelp help;
    help.Load(sb);
    // Comments start three blanks after the longest signature, "message(string msg): void".
    const QStringList expected = {
        "{h}Funktionen:",
        "",
        "{b} exit: {i}void{r}                  Beendet das Programm.",
        "{b} message(string msg): {i}void{r}   Sendet eine Nachricht an den Aufrufer.",
        "",
        "{h}Umgebungsvariablen:",
        "",
    };
    QCOMPARE(StyledLines(help.rvFunctions), expected);
}

void HelpTest::gameSandbox()
{
    vexo::TSandboxBrixel sb;
    TFrmVexoHelp help;
    help.Load(sb);
    // Functions: void or with parameters, aligned after "init(int cols, rows): void". Environment
    // values: no parameters and a value, the type first, aligned after "zHeight: int".
    const QStringList expected = {
        "{h}Funktionen:",
        "",
        "{b} exit: {i}void{r}                   Beendet das Programm.",
        "{b} message(string msg): {i}void{r}    Sendet eine Nachricht an den Aufrufer.",
        "{b} init(int cols, rows): {i}void{r}   setzt die Spielfeldgrösse",
        "{b} nextStone: {i}void{r}              setzt einen neuen Stein und ermittelt eine neue Vorschau",
        "{b} actionDown: {i}void{r}             bewegt den virtuellen Stein nach unten",
        "{b} actionLeft: {i}void{r}             bewegt den virtuellen Stein nach links",
        "{b} actionRight: {i}void{r}            bewegt den virtuellen Stein nach rechts",
        "{b} actionRotate: {i}void{r}           rotiert den virtuellen Stein",
        "{b} commitAction: {i}void{r}           macht den virtuellen Stein zum Spielstein",
        "{b} rollbackAction: {i}void{r}         macht den Spielstein zum virtuellen Stein",
        "{b} stone(int col, row): {i}bool{r}    gibt zurück ob die Zelle des virtuellen Steins gefüllt ist",
        "{b} field(int col, row): {i}bool{r}    gibt zurück ob die Zelle des Spielfelds gefüllt ist",
        "{b} deleteRow(int row): {i}void{r}     löscht eine Zeile und lässt alle oberen Steine nachrücken",
        "{b} setPoints(int count): {i}void{r}   setzt die Punkteanzeige",
        "{b} setLines(int count): {i}void{r}    setzt die Linienanzeige",
        "{b} setLevel(int count): {i}void{r}    setzt die Levelanzeige",
        "{b} flushKey: {i}void{r}               leert den Tastatur-Puffer",
        "{b} random(int range): {i}int{r}       gibt eine Zufallszahl im Bereich 0 <= X < range zurück",
        "",
        "{h}Umgebungsvariablen:",
        "",
        "{i}int{b} zWidth{r}    Breite des Feldes",
        "{i}int{b} zHeight{r}   Höhe des Feldes",
        "{i}int{b} zPosX{r}     X-Position des virtuellen Steins",
        "{i}int{b} zPosY{r}     Y-Position des virtuellen Steins",
        "{i}key{b} kLast{r}     letzter Tastendruck",
        "{i}int{b} zTicks{r}    Anzahl der vergangenen Millisekunden seit Spielstart",
    };
    QCOMPARE(StyledLines(help.rvFunctions), expected);
}

void HelpTest::showAndHide()
{
    TfrmBrixelBuilderIDE w;
    w.FaultBox = [](const QString&) {};
    w.show();
    QVERIFY(QTest::qWaitForWindowExposed(&w));
    QVERIFY(!w.findChild<TFrmVexoHelp*>());
    w.action("AcHelp")->trigger();
    auto* help = w.findChild<TFrmVexoHelp*>();
    QVERIFY(help);
    QVERIFY(help->isVisible());
    QCOMPARE(help->windowTitle(), QString("Hilfe"));
    QCOMPARE(help->pctrl->tabText(0), QString("Funktionen"));
    QCOMPARE(help->pctrl->tabText(1), QString("Syntax"));
    QCOMPARE(help->pctrl->currentIndex(), 0);
    // Filled from the window's game sandbox.
    QVERIFY(help->rvFunctions->toPlainText().contains(" init(int cols, rows): void"));

    // Esc and F1 hide it; F1 in the main window shows the same window on the page it was left on.
    help->pctrl->setCurrentIndex(1);
    for (Qt::Key key : {Qt::Key_Escape, Qt::Key_F1}) {
        help->activateWindow();
        QTRY_COMPARE(QApplication::activeWindow(), help);
        QTest::keyClick(help->rvSyntax, key);
        QVERIFY(!help->isVisible());
        // The main window comes back to the front, where F1 opens the help again.
        QTRY_COMPARE(QApplication::activeWindow(), &w);
        QTest::keyClick(&w, Qt::Key_F1);
        QCOMPARE(w.findChild<TFrmVexoHelp*>(), help);
        QVERIFY(help->isVisible());
        QCOMPARE(help->pctrl->currentIndex(), 1);
    }
    // And a button that says so, for the mouse and for Tab and Space.
    auto* close = help->findChild<QPushButton*>("BtClose");
    QVERIFY(close && close->isVisible());
    QCOMPARE(close->text(), QString("Schließen"));
    QTest::mouseClick(close, Qt::LeftButton);
    QVERIFY(!help->isVisible());
    w.action("AcHelp")->trigger();
    QVERIFY(help->isVisible());
    close->setFocus();
    QTest::keyClick(close, Qt::Key_Space);
    QVERIFY(!help->isVisible());
}

// The heading of the guide at the top of the language page.
QString TopHeading(const TFrmVexoHelp* help)
{
    const QTextBrowser* box = help->rvLanguage;
    const int top = box->verticalScrollBar()->value();
    for (QTextBlock b = box->document()->begin(); b.isValid(); b = b.next()) {
        const QRectF r = box->document()->documentLayout()->blockBoundingRect(b);
        if (r.bottom() > top)
            return b.blockFormat().headingLevel() > 0 ? b.text() : QString();
    }
    return QString();
}

void HelpTest::languagePage()
{
    TBaseSandbox sb;
    TFrmVexoHelp help;
    help.Load(sb);
    help.resize(782, 562);
    help.show();
    QVERIFY(QTest::qWaitForWindowExposed(&help));
    QCOMPARE(help.pctrl->tabText(2), QString("Sprache"));
    QCOMPARE(help.pctrl->widget(2), help.tsLanguage);
    QVERIFY(!help.rvLanguage->accessibleName().isEmpty());
    // The guide as formatted text: headings as headings, examples as they stand, no Markdown marks.
    const QString text = help.rvLanguage->toPlainText();
    QVERIFY(text.startsWith("VexoCode – die Sprache von BrixelBuilder"));
    QVERIFY(text.contains("while (zahl <= 10)\n  summe = summe + zahl;"));
    QVERIFY(!text.contains("```"));
    QVERIFY(!text.contains("## "));
    QStringList headings;
    for (QTextBlock b = help.rvLanguage->document()->begin(); b.isValid(); b = b.next())
        if (b.blockFormat().headingLevel() == 2)
            headings << b.text();
    QVERIFY(headings.contains("Schleifen: while"));
    QVERIFY(headings.contains("Fehlermeldungen und was sie bedeuten"));

    struct Case { const char* word; const char* heading; };
    for (const Case& c : {Case{"while", "Schleifen: while"}, Case{"ENDIF", "Entscheidungen: if, elseif, else"},
                          Case{"ref", "Wertparameter und ref-Parameter"}, Case{"div", "Rechnen"},
                          Case{"function", "Funktionen"}, Case{"not", "Logik"}}) {
        help.pctrl->setCurrentIndex(0);
        QVERIFY2(help.ShowSection(c.word), c.word);
        QCOMPARE(help.pctrl->currentWidget(), help.tsLanguage);
        QCOMPARE(TopHeading(&help), QString(c.heading));
    }
    // Names of the sandbox and the program are no part of the language.
    help.pctrl->setCurrentIndex(1);
    QVERIFY(!help.ShowSection("message"));
    QVERIFY(!help.ShowSection("zahl"));
    QCOMPARE(help.pctrl->currentIndex(), 1);
}

void HelpTest::f1OnAKeyword()
{
    TfrmBrixelBuilderIDE w;
    w.FaultBox = [](const QString&) {};
    w.show();
    QVERIFY(QTest::qWaitForWindowExposed(&w));
    w.editor()->setText("int i = 0;\nwhile (i < 3)\n  i = i + 1;\nendwhile\n");
    w.activateWindow();
    w.editor()->setFocus();
    QTRY_VERIFY(w.editor()->hasFocus());
    w.editor()->setCursorPosition(1, 3);
    QTest::keyClick(w.editor(), Qt::Key_F1);
    auto* help = w.findChild<TFrmVexoHelp*>();
    QVERIFY(help && help->isVisible());
    QCOMPARE(help->pctrl->currentWidget(), help->tsLanguage);
    QCOMPARE(TopHeading(help), QString("Schleifen: while"));

    // F1 in the help window hides it; F1 on a word that is no keyword shows it as it was left.
    help->pctrl->setCurrentIndex(0);
    help->activateWindow();
    QTRY_COMPARE(QApplication::activeWindow(), help);
    QTest::keyClick(help->rvFunctions, Qt::Key_F1);
    QVERIFY(!help->isVisible());
    QTRY_COMPARE(QApplication::activeWindow(), &w);
    w.editor()->setFocus();
    QTRY_VERIFY(w.editor()->hasFocus());
    w.editor()->setCursorPosition(0, 5);
    QTest::keyClick(w.editor(), Qt::Key_F1);
    QVERIFY(help->isVisible());
    QCOMPARE(help->pctrl->currentIndex(), 0);
}

QTEST_MAIN(HelpTest)
#include "help_test.moc"
