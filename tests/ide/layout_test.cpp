// The window on a small screen of 1024 x 600 pixels, at the desktop scale the test run sets
// (QT_SCALE_FACTOR): no caption cut off, no control outside the window or on top of another, and
// every control named for screen readers.
#include <QtTest>

#include <QAbstractButton>
#include <QAbstractItemView>
#include <QAbstractSlider>
#include <QAccessible>
#include <QCheckBox>
#include <QLabel>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QScrollArea>
#include <QScreen>
#include <QScrollBar>
#include <QTabWidget>
#include <QToolButton>
#include <Qsci/qsciscintilla.h>

#include "IdeTestSupport.h"
#include "fBrixelBuilderIDE.h"
#include "fVexoEditorOptions.h"
#include "uIniFile.h"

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

private:
    void open();
    // Every caption in full, every control inside the window.
    void checkCaptionsAndBounds(QWidget* top, const QStringList& exempt);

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

void LayoutTest::mainWindowFits()
{
    const QSizeF physical = QSizeF(QGuiApplication::primaryScreen()->size()) * QGuiApplication::primaryScreen()->devicePixelRatio();
    QVERIFY(qAbs(physical.width() - 1024) <= 2 && qAbs(physical.height() - 600) <= 2);
    open();
    // The file name panel shortens a long path on purpose.
    checkCaptionsAndBounds(w, {"SBarPanel5"});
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

QTEST_MAIN(LayoutTest)
#include "layout_test.moc"
