// The window on a small screen of 1024 x 600 pixels, at the desktop scale the test run sets
// (QT_SCALE_FACTOR): no caption cut off, no control outside the window or on top of another, and
// every control named for screen readers.
#include <QtTest>

#include <QAbstractButton>
#include <QAbstractItemView>
#include <QAbstractSlider>
#include <QAccessible>
#include <QBoxLayout>
#include <QGridLayout>
#include <QCheckBox>
#include <QLabel>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QScrollArea>
#include <QSplitter>
#include <QScreen>
#include <QScrollBar>
#include <QTabWidget>
#include <QToolButton>
#include <QTreeWidget>
#include <QHeaderView>
#include <QSignalSpy>
#include <Qsci/qsciscintilla.h>

#include "IdeTestSupport.h"
#include "fBrixelBuilderIDE.h"
#include "fVexoEditorOptions.h"
#include "uBoardView.h"
#include "uClassCheck.h"
#include "uIniFile.h"
#include "uTaskPage.h"

namespace {

// The room a window has on the screen (1024 x 600 pixels, set by the test run), in the window's own
// pixels, less a title bar.
QSize SmallScreen()
{
    return QGuiApplication::primaryScreen()->availableGeometry().size() - QSize(20, 40);
}

// Whether the widget and all its ancestors up to `top` are shown.
bool Shown(QWidget* w, QWidget* top)
{
    for (QWidget* p = w; p && p != top; p = p->parentWidget())
        if (!p->isVisible())
            return false;
    return true;
}

// Whether the widget sits inside a scroll area, which may show only a part of it on purpose.
bool Scrolled(QWidget* w, QWidget* top)
{
    for (QWidget* p = w->parentWidget(); p && p != top; p = p->parentWidget())
        if (qobject_cast<QAbstractScrollArea*>(p))
            return true;
    return false;
}

// What a control needs to show its caption in full, or an invalid size for a control without one.
QSize Needed(QWidget* w)
{
    if (auto* l = qobject_cast<QLabel*>(w)) {
        if (l->text().isEmpty() || l->wordWrap() || !l->pixmap().isNull())
            return {};
        return l->sizeHint();
    }
    if (auto* b = qobject_cast<QAbstractButton*>(w)) {
        if (b->text().isEmpty() || qobject_cast<QToolButton*>(w))
            return {};
        return b->sizeHint();
    }
    return {};
}

}  // namespace

class LayoutTest : public QObject {
    Q_OBJECT
private slots:
    void initTestCase();
    void cleanup();
    void mainWindowFits();
    void editorOptionsFit();
    void controlsHaveNames();
    void variableViewShowsItsRows();
    void taskPageShowsItsText();
    void zoomedForTheProjectorFits();

private:
    void open();
    // Every caption in full, every control inside the window.
    void checkCaptionsAndBounds(QWidget* top, const QStringList& exempt);
    // No two shown widgets of one box or grid layout on top of one another.
    void checkNoOverlap(QWidget* top);

    TfrmBrixelBuilderIDE* w = nullptr;
    QTemporaryDir appFolder;
};

void LayoutTest::initTestCase()
{
    QuietOffscreenPlatform();
    SetAppFolderForTests(appFolder.path());
    QVERIFY(WriteTestSettings());
}

void LayoutTest::open()
{
    w = new TfrmBrixelBuilderIDE;
    AnswerBoxesQuietly(w);
    w->show();
    QVERIFY(QTest::qWaitForWindowExposed(w));
    QTRY_VERIFY(w->StartUpDone());
    w->resize(SmallScreen());
    QTRY_COMPARE(w->size(), SmallScreen());
    QTest::qWait(50);
}

void LayoutTest::cleanup()
{
    delete w;
    w = nullptr;
}

void LayoutTest::checkCaptionsAndBounds(QWidget* top, const QStringList& exempt)
{
    const QRect inside = top->rect();
    for (QWidget* c : top->findChildren<QWidget*>()) {
        if (!Shown(c, top) || exempt.contains(c->objectName()) || c->isWindow())
            continue;
        const QString what = c->metaObject()->className() + QString(" ") + c->objectName();
        if (!Scrolled(c, top)) {
            const QRect r(c->mapTo(top, QPoint(0, 0)), c->size());
            QVERIFY2(inside.contains(r), qPrintable(what + " liegt außerhalb des Fensters"));
        }
        const QSize need = Needed(c);
        if (need.isValid()) {
            QVERIFY2(need.width() <= c->width() && need.height() <= c->height(),
                     qPrintable(QString("%1 abgeschnitten: braucht %2x%3, hat %4x%5")
                                    .arg(what)
                                    .arg(need.width())
                                    .arg(need.height())
                                    .arg(c->width())
                                    .arg(c->height())));
        }
    }
}

namespace {

// The shown widgets a box or grid layout places, with those of the box and grid layouts inside it:
// they share their parent's coordinates.
void LaidOut(QLayout* layout, QList<QWidget*>& out)
{
    if (!qobject_cast<QBoxLayout*>(layout) && !qobject_cast<QGridLayout*>(layout))
        return;
    for (int i = 0; i < layout->count(); ++i) {
        QLayoutItem* item = layout->itemAt(i);
        if (QWidget* c = item->widget(); c && c->isVisible() && !c->size().isEmpty())
            out << c;
        else if (item->layout())
            LaidOut(item->layout(), out);
    }
}

}  // namespace

void LayoutTest::checkNoOverlap(QWidget* top)
{
    QList<QWidget*> owners = top->findChildren<QWidget*>();
    owners.prepend(top);
    for (QWidget* owner : owners) {
        if (!owner->layout() || !Shown(owner, top) || (owner != top && owner->isWindow()))
            continue;
        QList<QWidget*> laid;
        LaidOut(owner->layout(), laid);
        for (int i = 0; i < laid.size(); ++i)
            for (int j = i + 1; j < laid.size(); ++j)
                QVERIFY2(!laid[i]->geometry().intersects(laid[j]->geometry()),
                         qPrintable(QString("%1 %2 und %3 %4 liegen übereinander")
                                        .arg(laid[i]->objectName(), QDebug::toString(laid[i]->geometry()),
                                             laid[j]->objectName(), QDebug::toString(laid[j]->geometry()))));
    }
}

void LayoutTest::mainWindowFits()
{
    const QSizeF physical = QSizeF(QGuiApplication::primaryScreen()->size()) * QGuiApplication::primaryScreen()->devicePixelRatio();
    QVERIFY(qAbs(physical.width() - 1024) <= 2 && qAbs(physical.height() - 600) <= 2);
    open();
    // The file name panel shortens a long path on purpose.
    checkCaptionsAndBounds(w, {"SBarPanel5"});
    checkNoOverlap(w);
    // The program bar's buttons lie side by side or in rows, never on top of one another.
    QList<QRect> buttons;
    for (const char* name : {"BtStart", "BtStop", "BtPause", "BtStep", "BtCheck"}) {
        auto* b = w->findChild<QPushButton*>(name);
        QVERIFY(b && b->isVisible());
        const QRect r(b->mapTo(w, QPoint(0, 0)), b->size());
        for (const QRect& other : buttons)
            QVERIFY2(!r.intersects(other), name);
        buttons << r;
    }
    // The editor keeps room to work in.
    QVERIFY2(w->editor()->height() >= 80, qPrintable(QString::number(w->editor()->height())));
    QVERIFY(w->editor()->width() >= 200);
}

void LayoutTest::editorOptionsFit()
{
    open();
    w->action("AcEditorOptions")->trigger();
    auto* options = w->findChild<TfrmVexoEditorOptions*>();
    QVERIFY(options);
    QTRY_VERIFY(options->isVisible());
    const QSize screen = SmallScreen();
    QVERIFY(options->width() <= screen.width() && options->height() <= screen.height());
    // Each caption is there in full; what the page cannot show at once it scrolls to.
    auto* area = options->findChild<QScrollArea*>("ScrollBoxOptions");
    QVERIFY(area);
    QWidget* content = area->widget();
    for (QCheckBox* box : content->findChildren<QCheckBox*>()) {
        QVERIFY2(box->sizeHint().width() <= box->width(), qPrintable(box->text()));
        const int right = box->mapTo(content, QPoint(box->width(), 0)).x();
        QVERIFY2(right <= area->viewport()->width() + area->horizontalScrollBar()->maximum(), qPrintable(box->text()));
    }
    checkCaptionsAndBounds(options, {});
    options->close();
}

// Screen readers and test tools read the window through the names of its controls.
void LayoutTest::controlsHaveNames()
{
    open();
    for (QWidget* c : w->findChildren<QWidget*>()) {
        const bool control = qobject_cast<QAbstractButton*>(c) || qobject_cast<QAbstractItemView*>(c) ||
                             qobject_cast<QAbstractSlider*>(c) || qobject_cast<QPlainTextEdit*>(c) ||
                             qobject_cast<QsciScintilla*>(c) || qobject_cast<QTabWidget*>(c);
        if (!control || !Shown(c, w) || qobject_cast<QScrollBar*>(c))
            continue;
        QAccessibleInterface* face = QAccessible::queryAccessibleInterface(c);
        QVERIFY(face);
        const QString name = face->text(QAccessible::Name).remove('&').trimmed();
        QVERIFY2(!name.isEmpty(), qPrintable(c->metaObject()->className() + QString(" ") + c->objectName()));
    }
}

namespace {

// A program with many variables and a call, paused in the call: the variable view's rows, headings
// included, with a long name and a long value.
const char* kManyVariables =
    "function rechne(int einSehrLangerParameterName): int\n"
    "   int zwischenergebnis = einSehrLangerParameterName * 2;\n"
    "   result = zwischenergebnis;\n"
    "endfunction\n"
    "int a = 1;\nint b = 2;\nint c = 3;\nint d = 4;\nint e = 5;\nint f = 6;\nint g = 7;\n"
    "string satz = \"Ein langer Satz, den die Variable hält, damit ihr Wert über den Rand reicht\";\n"
    "a = rechne(a);\n";

// Whether `inner` is shown in full by the scroll areas around it up to `top`; across only where
// none of them scrolls sideways (a column too narrow for its content does).
bool Unclipped(QWidget* inner, QWidget* top)
{
    QRect r(inner->mapTo(top, QPoint(0, 0)), inner->size());
    for (QWidget* p = inner->parentWidget(); p && p != top; p = p->parentWidget())
        if (auto* area = qobject_cast<QAbstractScrollArea*>(p)) {
            QRect view(area->viewport()->mapTo(top, QPoint(0, 0)), area->viewport()->size());
            if (area->horizontalScrollBar()->maximum() > 0) {
                view.setLeft(std::min(view.left(), r.left()));
                view.setRight(std::max(view.right(), r.right()));
            }
            if (!view.contains(r))
                return false;
        }
    return true;
}

}  // namespace

// On the small screen the variable view stands in full inside the left column (what it cannot show
// it scrolls itself), shows a useful number of rows, cuts no name or value (its columns scroll
// sideways), and each name stands on the row of its value, at every size of the window.
void LayoutTest::variableViewShowsItsRows()
{
    open();
    w->editor()->setText(kManyVariables);
    w->MemoCodeGutterClick(3);
    w->action("AcStart")->trigger();
    QVERIFY(QTest::qWaitFor([this] { return !w->runFlag(); }, 5000));
    QVERIFY(w->IsRunning());
    auto* view = w->findChild<QTreeWidget*>("lBoxCodeVars");
    QVERIFY(view);
    QCOMPARE(VarColumn(w, 0).value(0), QString("▾ rechne(a)"));
    for (const QSize size : {SmallScreen(), QSize(943, 666), QSize(800, 500)}) {
        w->resize(size);
        QTRY_COMPARE(w->size(), size);
        QTest::qWait(50);
        const QString at = QString("%1x%2").arg(size.width()).arg(size.height());
        // Where the window is too low for the whole left column, it scrolls: there the view
        // comes into sight in full.
        w->findChild<QScrollArea*>("ScrollLeft")->ensureWidgetVisible(view, 0, 0);
        checkNoOverlap(w);
        QVERIFY2(Unclipped(view->viewport(), w), qPrintable(at + ": die Variablen sind abgeschnitten"));
        if (size == SmallScreen()) {
            int shown = 0;
            for (int i = 0; i < view->topLevelItemCount(); ++i)
                if (const QRect r = view->visualItemRect(view->topLevelItem(i));
                    r.top() >= 0 && r.bottom() < view->viewport()->height())
                    ++shown;
            QVERIFY2(shown >= 6, qPrintable(QString("nur %1 Zeilen sichtbar").arg(shown)));
        }
        const int room = view->viewport()->width() + view->horizontalScrollBar()->maximum();
        for (int i = 0; i < view->topLevelItemCount(); ++i) {
            QTreeWidgetItem* item = view->topLevelItem(i);
            const QRect name = view->visualRect(view->indexFromItem(item, 0));
            const QRect value = view->visualRect(view->indexFromItem(item, 1));
            QVERIFY2(name.top() == value.top() && name.height() == value.height(),
                     qPrintable(at + ": " + item->text(0) + " steht nicht neben " + item->text(1)));
            QVERIFY2(name.right() < value.left() + 1, qPrintable(at + ": " + item->text(0)));
            for (int col = 0; col < 2; ++col) {
                QFont f = view->font();
                f.setBold(item->font(col).bold());
                const int need = QFontMetrics(f).horizontalAdvance(item->text(col));
                QVERIFY2(need <= view->columnWidth(col), qPrintable(at + ": abgeschnitten: " + item->text(col)));
            }
        }
        QVERIFY2(view->header()->length() <= room, qPrintable(at));
    }
    w->action("AcStop")->trigger();
}

// The task page on the small screen: its title and each case's name in full (wrapped where they
// are long), and no line of the explanation beyond the right edge.
void LayoutTest::taskPageShowsItsText()
{
    open();
    QFile solution(QStringLiteral(BB_SOURCE_DIR "/examples/aufgaben/zaehlen.vc"));
    QVERIFY(solution.open(QIODevice::ReadOnly));
    // Off by one: every case fails with a reason to read.
    w->editor()->setText(QString::fromUtf8(solution.readAll()).replace("i <= 10", "i <= 11"));
    auto* page = w->findChild<TTaskPage*>("PnTask");
    QVERIFY(page);
    page->OpenDialog = [] { return QStringLiteral(BB_SOURCE_DIR "/examples/aufgaben/zaehlen.aufgabe"); };
    QSignalSpy finished(page, &TTaskPage::checkFinished);
    w->action("AcCheckTask")->trigger();
    QVERIFY(finished.count() > 0 || finished.wait(30000));
    QTreeWidget* cases = page->cases();
    QVERIFY(cases->topLevelItemCount() >= 2);
    QVERIFY(cases->isVisible());
    for (int i = 0; i < cases->topLevelItemCount(); ++i) {
        QTreeWidgetItem* item = cases->topLevelItem(i);
        const QRect r = cases->visualRect(cases->indexFromItem(item, 0));
        const QFontMetrics fm(cases->font());
        const QRect need = fm.boundingRect(QRect(0, 0, r.width() - 8, 10000), Qt::TextWordWrap, item->text(0));
        QVERIFY2(need.height() <= r.height() && need.width() <= r.width(), qPrintable("abgeschnitten: " + item->text(0)));
    }
    QPlainTextEdit* details = page->details();
    QVERIFY(details->toPlainText().contains("- "));
    QVERIFY2(details->horizontalScrollBar()->maximum() == 0,
             qPrintable(QString("die Erklärung reicht %1 Punkte über den Rand").arg(details->horizontalScrollBar()->maximum())));
    QLabel* title = page->title();
    QVERIFY2(title->wordWrap() || title->sizeHint().width() <= title->width(), qPrintable(title->text()));
}

// On a projector's 1280 x 800 at 200 % zoom: every caption in full, every control inside the window,
// the game view unclipped and the editor with room to work in.
void LayoutTest::zoomedForTheProjectorFits()
{
    if (QGuiApplication::primaryScreen()->devicePixelRatio() != 1)
        QSKIP("the projector runs unscaled");
    open();
    // Paused at a breakpoint, as a class looks at it together: the announcement of the line
    // stands below the keys, in as many lines as it needs.
    w->editor()->setText(kManyVariables);
    w->MemoCodeGutterClick(3);
    w->action("AcStart")->trigger();
    QVERIFY(QTest::qWaitFor([this] { return !w->runFlag(); }, 5000));
    QTRY_VERIFY(!w->findChild<QLabel*>("LAnsage")->text().isEmpty());
    w->SetZoomPercent(200);
    QCOMPARE(w->ZoomPercent(), 200);
    // The projector, and a window a teacher made narrower beside another one.
    for (const QSize size : {QSize(1280 - 20, 800 - 40), QSize(943, 700)}) {
        const QString at = QString("%1x%2: ").arg(size.width()).arg(size.height());
        w->resize(size);
        QTRY_COMPARE(w->size(), size);
        QTest::qWait(50);
        // The game view has the height its controls need once the column has taken the zoom.
        auto* module = w->findChild<QWidget*>("PnModule");
        QTRY_VERIFY2(module->height() >= module->minimumSizeHint().height(), qPrintable(at));
        for (const char* name : {"LPunkte", "LLevel", "LReihen", "dgVorschau", "BtRotate", "BtRight", "lBoxCodeVars"}) {
            auto* c = w->findChild<QWidget*>(name);
            // The column takes its new width a moment after the zoom.
            QTRY_VERIFY2(c && c->isVisible() && Unclipped(c, w), qPrintable(at + name));
        }
        // The left column is wide enough for the zoomed game view: nothing to scroll sideways.
        QTRY_COMPARE(w->findChild<QScrollArea*>("ScrollLeft")->horizontalScrollBar()->maximum(), 0);
        checkCaptionsAndBounds(w, {"SBarPanel5"});
        checkNoOverlap(w);
        QVERIFY2(w->board()->width() >= 100 && w->board()->height() >= 150,
                 qPrintable(at + QString("%1x%2").arg(w->board()->width()).arg(w->board()->height())));
        QVERIFY2(w->editor()->height() >= 120, qPrintable(at + QString::number(w->editor()->height())));
        QVERIFY2(w->editor()->width() >= 300, qPrintable(at + QString::number(w->editor()->width())));
    }
    w->action("AcStop")->trigger();
}

int main(int argc, char** argv)
{
    // The task page runs the cases in copies of this program.
    if (vexo::IsChildMode(argc, argv))
        return vexo::ChildMain(argc, argv);
    QApplication app(argc, argv);
    LayoutTest test;
    return QTest::qExec(&test, argc, argv);
}

#include "layout_test.moc"
