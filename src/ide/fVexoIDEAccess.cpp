// TfrmVexoIDE: zoom for the projector, the high-contrast theme, the keyboard's tab order and what a
// screen reader is told of the editor's lines and of each step.
#include <cmath>

#include <QAbstractButton>
#include <QAccessible>
#include <QAction>
#include <QApplication>
#include <QHeaderView>
#include <QKeyEvent>
#include <QLayout>
#include <QListWidget>
#include <QMenu>
#include <QMenuBar>
#include <QPainter>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QScrollArea>
#include <QScrollBar>
#include <QTimer>
#include <QSlider>
#include <QSplitter>
#include <QStatusBar>
#include <QTabWidget>
#include <QToolBar>
#include <QToolTip>
#include <QTreeWidget>
#include <Qsci/qscicommand.h>
#include <Qsci/qscicommandset.h>
#include <Qsci/qsciscintilla.h>

#include "fVexoIDE.h"
#include "uAccess.h"
#include "uContrastStyle.h"
#include "uIcons.h"
#include "uIniFile.h"
#include "uTheme.h"
#include "uTimelineBar.h"
#include "uVexoDebugSyneditPlugin.h"
#include "uVexoHints.h"
#include "uVexoLexer.h"

namespace {

// Section of the ini file in which the zoom, contrast and speech settings are read and written.
const QString kMain = "main";
// Zoom limits in percent of the design font size; SetZoomPercent and ApplyZoom both clamp to them.
constexpr int kMinZoom = 50;
constexpr int kMaxZoom = 400;

// The gutter's second column: symbols for what the colours say.
constexpr int kMarksMargin = 2;
// Marker numbers double as bit positions in the margin's mask, so a changed number moves its bit
// there as well.
constexpr int kErrorMarker = 5;
constexpr int kHintMarker = 6;

// Draws one character on a rounded square of size by size pixels with transparent corners. The
// half-pixel inset keeps the antialiased edge inside the image, and the font never falls below 6
// pixels.
QImage MarkImage(const QString& glyph, QColor fore, QColor back, int size)
{
    QImage img(size, size, QImage::Format_ARGB32_Premultiplied);
    img.fill(Qt::transparent);
    QPainter p(&img);
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(Qt::NoPen);
    p.setBrush(back);
    p.drawRoundedRect(QRectF(0.5, 0.5, size - 1, size - 1), 2, 2);
    QFont f("DejaVu Sans");
    f.setBold(true);
    f.setPixelSize(std::max(6, size - 3));
    p.setFont(f);
    p.setPen(fore);
    p.drawText(QRect(0, 0, size, size), Qt::AlignCenter, glyph);
    return img;
}

// Listens to the run for the moments a learner wants to hear where the program stands.
class TLineSpeaker : public QObject, private vexo::TRunListener {
public:
    // The window is the parent, and the session is held by reference: it must still exist when the
    // destructor unsubscribes.
    TLineSpeaker(TfrmVexoIDE* w, vexo::TRunSession& s, std::function<void()> say)
        : QObject(w), session(s), sayLine(std::move(say))
    {
        session.Subscribe(this);
    }
    ~TLineSpeaker() override { session.Unsubscribe(this); }

private:
    // The window has set its marker by now (it listens first); the line is said after that.
    void Paused(const vexo::THalt&) override { sayLine(); }
    void Moved(long long) override { sayLine(); }
    vexo::TRunSession& session;
    std::function<void()> sayLine;
};

// Hands the key presses of one widget to a function first; true from it takes the key.
class TKeyHook : public QObject {
public:
    // The hook is a child of its target and goes with it, so callers need not keep the pointer.
    TKeyHook(QObject* target, std::function<bool(QKeyEvent*)> f) : QObject(target), fn(std::move(f))
    {
        target->installEventFilter(this);
    }

protected:
    bool eventFilter(QObject* obj, QEvent* e) override
    {
        // The type is tested before the cast, and fn runs for key presses only. Returning true
        // ends the event here, so the widget never sees the key.
        if (e->type() == QEvent::KeyPress && fn(static_cast<QKeyEvent*>(e)))
            return true;
        return QObject::eventFilter(obj, e);
    }

private:
    std::function<bool(QKeyEvent*)> fn;
};

}  // namespace

// Wires up everything in this file once. The editor, the debug plug-in, the session and the font
// actions must exist by then, and it has to run before ReadAccessSettings, which relies on
// designFontSize and AcSpeakEvents.
void TfrmVexoIDE::setupAccess()
{
    // This size counts as 100 percent from here on, so it must be read before a stored zoom is
    // applied. The lower limit of 1 keeps the later divisions by it valid.
    designFontSize = std::max(1, EditorFontSize());
    // Ctrl+Minus beside the design's Ctrl+Shift+Plus, and Ctrl+0 back to the design size.
    AcFontMinus->setShortcuts({Qt::CTRL | Qt::SHIFT | Qt::Key_Plus, Qt::CTRL | Qt::Key_Minus});
    AcFontPlus->setShortcuts({Qt::CTRL | Qt::Key_Plus, Qt::CTRL | Qt::Key_Equal});
    AcZoomReset = new QAction(QString::fromUtf8("&Normale Größe"), this);
    AcZoomReset->setObjectName("AcZoomReset");
    AcZoomReset->setToolTip(QString::fromUtf8("Editor, Meldungen, Variablen und Spielfeld in normaler Größe"));
    AcZoomReset->setShortcut(Qt::CTRL | Qt::Key_0);
    AcZoomReset->setShortcutContext(Qt::WindowShortcut);
    connect(AcZoomReset, &QAction::triggered, this, [this] { SetZoomPercent(100); });
    // Added to the window itself, the action answers its shortcut even if the view menu is not
    // found below.
    addAction(AcZoomReset);
    AcHighContrast = new QAction("Hoher &Kontrast", this);
    AcHighContrast->setObjectName("AcHighContrast");
    AcHighContrast->setCheckable(true);
    // Connected to toggled, not triggered, so that setChecked from code also reaches
    // SetHighContrast.
    connect(AcHighContrast, &QAction::toggled, this, [this](bool on) { SetHighContrast(on); });
    addAction(AcHighContrast);
    AcSpeakEvents = new QAction(QString::fromUtf8("Spiel&ereignisse in „Meldungen“ schreiben"), this);
    AcSpeakEvents->setObjectName("AcSpeakEvents");
    AcSpeakEvents->setCheckable(true);
    addAction(AcSpeakEvents);
    // The editor's own bindings of these keys (its zoom) give way to the window's.
    QSet<int> taken;
    // Only the first chord of each sequence is collected, as key and modifiers in one number, the
    // form in which the editor's commands report their keys.
    for (QAction* a : {AcFontPlus, AcFontMinus, AcZoomReset})
        for (const QKeySequence& k : a->shortcuts())
            taken.insert(k[0].toCombined());
    // A command can hold two keys, so each is checked by itself; 0 unbinds one and leaves the
    // other working.
    for (QsciCommand* cmd : MemoCode->standardCommands()->commands()) {
        if (taken.contains(cmd->key()))
            cmd->setKey(0);
        if (taken.contains(cmd->alternateKey()))
            cmd->setAlternateKey(0);
    }
    if (QMenu* view = menuBar()->findChild<QMenu*>("MIView")) {
        // With fewer than three entries value(2) gives a null pointer, and insertAction then
        // appends at the end.
        QAction* first = view->actions().value(2);
        view->insertAction(first, AcZoomReset);
        view->addSeparator();
        view->addAction(AcHighContrast);
        view->addAction(AcSpeakEvents);
    }

    // A symbol column for the red error line and the hints, which are colours and wavy lines else.
    MemoCode->setMarginType(kMarksMargin, QsciScintilla::SymbolMargin);
    // The mask is 32 + 64 = 96: this column shows markers 5 and 6 and no others. A marker in a
    // margin's mask appears as a symbol there instead of colouring the whole line.
    MemoCode->setMarginMarkerMask(kMarksMargin, (1 << kErrorMarker) | (1 << kHintMarker));
    MemoCode->setMarginWidth(kMarksMargin, 14);
    DefineMarkSymbols();
    debugPlugin->AfterRepaint = [this] { ShowLineMarks(); };
    connect(MemoCode, &QsciScintilla::cursorPositionChanged, this, [this](int, int) { UpdateLineDescription(); });
    // A breakpoint set or removed changes the words for the cursor's line although the cursor has
    // not moved, so cursorPositionChanged alone would miss it.
    for (QAction* a : {AcAddBreak, AcRemoveBreak})
        connect(a, &QAction::triggered, this, [this] { UpdateLineDescription(); });
    connect(MemoCode, &QsciScintilla::marginClicked, this, [this] { UpdateLineDescription(); });
    // Runs on each pause and each move. The editor's description is renewed before the alert goes
    // out, so a screen reader that asks the editor in response gets current words.
    lineSpeaker = new TLineSpeaker(this, *session, [this] {
        ShowLineMarks();
        UpdateLineDescription();
        AnnounceLine();
    });
    // Tab is a character in the editor; Ctrl+Tab and Ctrl+Shift+Tab leave it along the tab order.
    new TKeyHook(MemoCode, [this](QKeyEvent* ke) {
        // Shift+Tab usually arrives as Key_Backtab, not as Key_Tab with Shift; both forms are
        // accepted and both lead backwards.
        const bool ctrl = ke->modifiers() & Qt::ControlModifier;
        if (!ctrl || (ke->key() != Qt::Key_Tab && ke->key() != Qt::Key_Backtab))
            return false;
        FocusNeighbour(MemoCode, ke->key() == Qt::Key_Tab && !(ke->modifiers() & Qt::ShiftModifier));
        return true;
    });
}

// Moves the focus along tabChain, the list SetTabOrder leaves behind, and wraps at both ends. A
// widget that is not in the chain, or a chain not yet built, leaves the focus where it is.
void TfrmVexoIDE::FocusNeighbour(QWidget* from, bool forward)
{
    const int at = tabChain.indexOf(from);
    if (at < 0)
        return;
    for (int i = 1; i < tabChain.size(); ++i) {
        // Going back adds size - i so that the index never turns negative. With 5 widgets and at =
        // 1, the steps back are (1 + 4) % 5 = 0, then (1 + 3) % 5 = 4. The start itself is not
        // tried again.
        QWidget* w = tabChain[(at + (forward ? i : tabChain.size() - i)) % tabChain.size()];
        // Widgets on a tab page that is not in front count as hidden here and are passed over.
        if (w->isVisibleTo(this) && w->isEnabled()) {
            w->setFocus(forward ? Qt::TabFocusReason : Qt::BacktabFocusReason);
            return;
        }
    }
}

// ---- zoom ------------------------------------------------------------------------------------------

int TfrmVexoIDE::ZoomPercent() const
{
    // Derived from the editor's font instead of being stored, so it is right however the font was
    // changed.
    return qRound(EditorFontSize() * 100.0 / designFontSize);
}

// Font sizes are whole numbers, so the result can differ from the request: with a design size of
// 12, 130 percent gives 15.6, rounded to 16, and ZoomPercent then reports 133.
void TfrmVexoIDE::SetZoomPercent(int percent)
{
    percent = std::clamp(percent, kMinZoom, kMaxZoom);
    SetEditorFontSize(std::max(1, qRound(designFontSize * percent / 100.0)));
}

// Brings the panels, the game view and the symbol column to the editor's present font size. It
// reads the factor from the editor and does not set the editor's font.
void TfrmVexoIDE::ApplyZoom()
{
    const double factor = std::clamp(EditorFontSize() / double(designFontSize), kMinZoom / 100.0, kMaxZoom / 100.0);
    // Each panel keeps the font it was designed with; the zoom scales that, never its own result.
    for (QWidget* w : std::initializer_list<QWidget*>{MemoLog, lBoxErrors, lBoxBreaks, lBoxStopOn, lBoxCodeVars}) {
        if (!w)
            continue;
        // The font is kept at the first call only. A 10 point list at factor 2 becomes 20, and at
        // 1.5 afterwards 15, not 30.
        if (!w->property("designFont").isValid())
            w->setProperty("designFont", w->font());
        QFont f = w->property("designFont").value<QFont>();
        // A font set in pixels reports a point size of -1, so its pixel size is scaled instead.
        if (f.pointSizeF() > 0)
            f.setPointSizeF(f.pointSizeF() * factor);
        else
            f.setPixelSize(std::max(1, qRound(f.pixelSize() * factor)));
        w->setFont(f);
    }
    ZoomSandBoxView(factor);
    // The column grows with the zoom but does not shrink below its 14 pixels: factor 2 gives 28,
    // factor 0.5 still 14.
    MemoCode->setMarginWidth(kMarksMargin, qRound(14 * std::max(1.0, factor)));
    DefineMarkSymbols();
    // Once the layouts have taken the new sizes.
    QTimer::singleShot(50, this, [this] { FitLeftColumn(); });
}

void TfrmVexoIDE::FitLeftColumn()
{
    // A zoomed game view widens the left column rather than being cut at its right edge; it may
    // still scroll up and down, as on a small screen.
    // At the design size the learner's own column width stands, and the column scrolls as before.
    auto* scroll = PnLeft->findChild<QScrollArea*>("ScrollLeft");
    // Past this point the zoom is above 100 percent and the scroll area has its content widget.
    if (!scroll || !scroll->widget() || ZoomPercent() <= 100)
        return;
    // The game view keeps the height its controls need; the variables below give way (and the
    // column scrolls when they cannot).
    for (QWidget* w : PnModule->findChildren<QWidget*>())
        if (w->layout())
            w->layout()->activate();
    // Taken after the layouts were activated, so that the minimum height is the current one. With
    // rows of 200 and 300 and a need of 260, the game view gets 260 and the variables 240.
    QList<int> rows = SplitterModule->sizes();
    const int high = PnModule->minimumSizeHint().height();
    if (rows.size() == 2 && rows[0] < high) {
        rows[1] = std::max(0, rows[1] - (high - rows[0]));
        rows[0] = high;
        SplitterModule->setSizes(rows);
    }
    // The scroll bar's width is counted even while it is hidden, so that it covers nothing when it
    // appears.
    const int need = scroll->widget()->minimumSizeHint().width() + scroll->verticalScrollBar()->sizeHint().width() + 2;
    QList<int> sizes = SplitterLeft->sizes();
    // The column is only ever widened here; one that is already wide enough stays as the learner
    // set it.
    if (sizes.size() != 2 || sizes[0] >= need)
        return;
    // The sum stays the same, so the window does not grow. With a total of 1200 and a need of 900,
    // the left column gets 800 and the editor 400.
    const int total = sizes[0] + sizes[1];
    // The editor keeps at least a third of the window.
    sizes[0] = std::min(need, total * 2 / 3);
    sizes[1] = total - sizes[0];
    SplitterLeft->setSizes(sizes);
}

// ---- high contrast ---------------------------------------------------------------------------------

namespace {
// The pictures of the actions and of the buttons that carry one, painted for the theme.
void ThemeIcons(QWidget* window, bool on)
{
    // Actions come before buttons, because bound buttons below take over the icon their action has
    // by then. An action without an iconName keeps its picture.
    for (QAction* a : window->findChildren<QAction*>())
        if (const QString name = a->property("iconName").toString(); !name.isEmpty())
            a->setIcon(ActionIcon(name, on));
    for (QAbstractButton* b : window->findChildren<QAbstractButton*>()) {
        if (const QString name = b->property("iconName").toString(); !name.isEmpty())
            b->setIcon(ActionIcon(name, on));
        // The program bar's buttons copied their action's picture.
        else if (auto* a = qobject_cast<QAction*>(b->property("boundAction").value<QObject*>()))
            b->setIcon(a->icon());
    }
}
}  // namespace

bool TfrmVexoIDE::HighContrast() const
{
    return highContrast;
}

// Switches the whole window between the two looks. The menu action and highContrast are kept
// equal: if the action differs it is flipped first, and its toggled signal calls this method again
// to do the work.
void TfrmVexoIDE::SetHighContrast(bool on)
{
    if (AcHighContrast && AcHighContrast->isChecked() != on) {
        AcHighContrast->setChecked(on);  // comes back here through toggled
        return;
    }
    // Asking for the look already shown ends here, so kept palettes are neither overwritten nor
    // restored twice.
    if (on == highContrast)
        return;
    // Set before the repainting below, since ThemeEditor, DefineMarkSymbols and ErrorLineBack
    // choose their colours by it.
    highContrast = on;
    // Widgets with a palette of their own (the variables' yellow, the values' blue) keep it aside.
    QList<QWidget*> widgets = findChildren<QWidget*>();
    // findChildren lists descendants only; the window's own palette has to be kept too.
    widgets.prepend(this);
    if (on) {
        QPalette pal;
        for (QPalette::ColorGroup g : {QPalette::Active, QPalette::Inactive, QPalette::Disabled}) {
            const bool off = g == QPalette::Disabled;
            for (QPalette::ColorRole r : {QPalette::Window, QPalette::Base, QPalette::AlternateBase, QPalette::Button,
                                          QPalette::ToolTipBase, QPalette::Light, QPalette::Midlight, QPalette::Dark,
                                          QPalette::Mid, QPalette::Shadow})
                pal.setColor(g, r, QColor::fromRgb(hc::Back));
            for (QPalette::ColorRole r : {QPalette::WindowText, QPalette::Text, QPalette::ButtonText,
                                          QPalette::ToolTipText, QPalette::BrightText, QPalette::PlaceholderText})
                pal.setColor(g, r, QColor::fromRgb(off ? hc::DisabledText : hc::Text));
            // Light and Dark were filled with the background colour in the loop above, so these
            // two lines must come after it.
            pal.setColor(g, QPalette::Light, QColor::fromRgb(hc::Text));
            pal.setColor(g, QPalette::Dark, QColor::fromRgb(hc::GridLine));
            pal.setColor(g, QPalette::Highlight, QColor::fromRgb(hc::SelectionBack));
            pal.setColor(g, QPalette::HighlightedText, QColor::fromRgb(hc::SelectionText));
            pal.setColor(g, QPalette::Link, QColor::fromRgb(hc::Keyword));
        }
        // Widgets without a palette of their own inherit the window's and need no copy. The check
        // for normalPalette keeps an already saved palette from being replaced by the contrast
        // one.
        for (QWidget* w : widgets)
            if (w->testAttribute(Qt::WA_SetPalette) && !w->property("normalPalette").isValid()) {
                w->setProperty("normalPalette", w->palette());
                w->setPalette(pal);
            }
        setPalette(pal);
        // Dialogs, menus and tool tips are windows of their own: they take the application's.
        TContrastStyle::Install();
        if (!appPaletteKept) {
            appPalette = QApplication::palette();
            appPaletteKept = true;
        }
        QApplication::setPalette(pal);
    } else {
        // The application's palette goes back first, then the window's, then those of single
        // widgets, since each level falls back on the one before it.
        if (appPaletteKept) {
            QApplication::setPalette(appPalette);
            appPaletteKept = false;
        }
        // An empty palette drops the window's own colours, so it inherits again; if it had its own
        // before, the loop restores them.
        setPalette(QPalette());
        for (QWidget* w : widgets) {
            const QVariant normal = w->property("normalPalette");
            if (normal.isValid()) {
                w->setPalette(normal.value<QPalette>());
                // An invalid value removes the property, so the next switch to high contrast saves
                // the palette afresh.
                w->setProperty("normalPalette", QVariant());
            }
        }
    }
    // Follows the palette changes because the normal look takes the margin and caret line colours
    // from the current palettes.
    ThemeEditor();
    ThemeIcons(this, on);
    TimelineBar->setHighContrast(on);
    ThemeSandBoxView(on);
    DefineMarkSymbols();
    // Comes last: the plug-in needs the line colours just set, and its AfterRepaint puts the error
    // and hint symbols back.
    debugPlugin->Repaint();
}

void TfrmVexoIDE::ThemeEditor()
{
    QsciScintilla* ed = MemoCode;
    TVexoLexer* lx = SynGeneralSyn;
    if (highContrast) {
        const QColor back = QColor::fromRgb(hc::Back);
        lx->setDefaultPaper(back);
        lx->setPaper(back);
        // Without a style number this colours every style, so the single styles must follow it.
        lx->setColor(QColor::fromRgb(hc::Text));
        lx->setColor(QColor::fromRgb(hc::Comment), TVexoLexer::Comment);
        lx->setColor(QColor::fromRgb(hc::Keyword), TVexoLexer::Keyword);
        lx->setColor(QColor::fromRgb(hc::Number), TVexoLexer::Number);
        lx->setColor(QColor::fromRgb(hc::String), TVexoLexer::String);
        lx->setColor(QColor::fromRgb(hc::Text), TVexoLexer::Symbol);
        ed->setPaper(back);
        ed->setColor(QColor::fromRgb(hc::Text));
        ed->setCaretForegroundColor(QColor::fromRgb(hc::Text));
        ed->setCaretWidth(2);
        ed->setCaretLineBackgroundColor(QColor::fromRgb(hc::CaretLineBack));
        ed->setSelectionBackgroundColor(QColor::fromRgb(hc::SelectionBack));
        ed->setSelectionForegroundColor(QColor::fromRgb(hc::SelectionText));
        ed->setMarginsBackgroundColor(back);
        ed->setMarginsForegroundColor(QColor::fromRgb(hc::LineNumber));
        ed->setIndicatorForegroundColor(QColor::fromRgb(hc::HintMark), TVexoHints::Indicator);
        debugPlugin->CurrentLineForeColor = QColor::fromRgb(hc::CurrentLineText);
        debugPlugin->CurrentLineBackColor = QColor::fromRgb(hc::CurrentLineBack);
        debugPlugin->BreakpointForeColor = QColor::fromRgb(hc::BreakpointText);
        debugPlugin->BreakpointBackColor = QColor::fromRgb(hc::BreakpointBack);
        debugPlugin->FrameLineForeColor = QColor::fromRgb(hc::FrameLineText);
        debugPlugin->FrameLineBackColor = QColor::fromRgb(hc::FrameLineBack);
    } else {
        // A fresh lexer still has its default colours, which makes it the source for undoing the
        // contrast colours on the one in use.
        const TVexoLexer design(nullptr);
        for (int s = TVexoLexer::Default; s <= TVexoLexer::Identifier; ++s) {
            lx->setColor(design.defaultColor(s), s);
            lx->setPaper(design.defaultPaper(s), s);
        }
        lx->setDefaultPaper(design.defaultPaper(0));
        ed->setPaper(Qt::white);
        ed->setColor(Qt::black);
        ed->setCaretForegroundColor(Qt::black);
        ed->setCaretWidth(1);
        ed->setCaretLineBackgroundColor(QToolTip::palette().color(QPalette::ToolTipBase));
        ed->resetSelectionBackgroundColor();
        ed->resetSelectionForegroundColor();
        ed->setMarginsBackgroundColor(palette().color(QPalette::Button));
        ed->setMarginsForegroundColor(QColor(128, 128, 255));
        ed->setIndicatorForegroundColor(QColor(220, 0, 0), TVexoHints::Indicator);
        debugPlugin->CurrentLineForeColor = QColor(255, 255, 255);
        debugPlugin->CurrentLineBackColor = QColor(0, 0, 255);
        debugPlugin->BreakpointForeColor = QColor(0, 0, 0);
        debugPlugin->BreakpointBackColor = QColor(0, 255, 255);
        debugPlugin->FrameLineForeColor = QColor(0, 0, 0);
        debugPlugin->FrameLineBackColor = QColor(255, 200, 110);
    }
}

QColor TfrmVexoIDE::ErrorLineBack() const
{
    return highContrast ? QColor::fromRgb(hc::ErrorLineBack) : QColor(255, 0, 0);
}

// ---- marks by symbol and by word -------------------------------------------------------------------

void TfrmVexoIDE::DefineMarkSymbols()
{
    // Follows the font from 12 pixels upwards: a design size of 10 shown at 20 gives 24, while one
    // shown at 5 stays at 12 to remain readable.
    const int size = std::max(12, qRound(12 * EditorFontSize() / double(designFontSize)));
    const QColor errBack = highContrast ? QColor::fromRgb(hc::ErrorLineBack) : QColor(200, 0, 0);
    const QColor hintBack = highContrast ? QColor::fromRgb(hc::Back) : QColor(255, 255, 255);
    const QColor hintFore = highContrast ? QColor::fromRgb(hc::HintMark) : QColor(170, 0, 0);
    // Defining a number again changes the picture of markers already placed, so a new zoom or
    // theme needs no new marks.
    MemoCode->markerDefine(MarkImage("!", Qt::white, errBack, size), kErrorMarker);
    MemoCode->markerDefine(MarkImage("?", hintFore, hintBack, size), kHintMarker);
}

// Gives each line once, counted from 1, however many underlines it has; the list is empty when the
// editor has no hints object.
QList<int> TfrmVexoIDE::HintLines() const
{
    QList<int> lines;
    if (auto* hints = MemoCode->findChild<TVexoHints*>("EditorHints"))
        for (const TVexoHints::TUnderline& u : hints->Underlines())
            if (!lines.contains(u.line))
                lines << u.line;
    return lines;
}

void TfrmVexoIDE::ShowLineMarks()
{
    // The plug-in clears every marker when it repaints; these come back after it.
    MemoCode->markerDeleteAll(kErrorMarker);
    MemoCode->markerDeleteAll(kHintMarker);
    // Zero or less means no red line. Lines count from 1 here and from 0 in the editor, hence the
    // - 1.
    if (redMarkedLine > 0)
        MemoCode->markerAdd(redMarkedLine - 1, kErrorMarker);
    for (int line : HintLines())
        MemoCode->markerAdd(line - 1, kHintMarker);
}

QString TfrmVexoIDE::LineDescription(int line) const
{
    QStringList marks;
    if (debugPlugin->CurrentLine() == line)
        marks << QString::fromUtf8("nächste Anweisung");
    if (debugPlugin->Breakpoints().isIn(line))
        marks << "Haltepunkt";
    if (debugPlugin->FrameLine() == line)
        marks << "Zeile des gewählten Aufrufs";
    if (redMarkedLine == line)
        marks << "Fehler";
    // The red line and the error list can name the same line, and several errors can share one;
    // the word is still said once.
    for (const vexo::TMessageLine& e : session->Errors())
        if (e.line == line && !marks.contains("Fehler"))
            marks << "Fehler";
    if (auto* hints = MemoCode->findChild<TVexoHints*>("EditorHints"))
        for (const TVexoHints::TUnderline& u : hints->Underlines())
            if (u.line == line)
                marks << "Hinweis: " + u.hint;
    QString text = QString("Zeile %1").arg(line);
    if (!marks.isEmpty())
        text += ": " + marks.join(", ");
    return text;
}

void TfrmVexoIDE::UpdateLineDescription()
{
    int line = 0, index = 0;
    MemoCode->getCursorPosition(&line, &index);
    const QString text = LineDescription(line + 1);
    // Set only when the words differ, so moving the cursor within a line does not report a change
    // to the screen reader.
    if (MemoCode->accessibleDescription() != text)
        MemoCode->setAccessibleDescription(text);
}

// Speaks the line where the program stands, which need not be the cursor's line. Without a current
// line or a running program it stays silent.
void TfrmVexoIDE::AnnounceLine()
{
    const int line = debugPlugin->CurrentLine();
    if (line <= 0 || !session->ProgramRunning())
        return;
    const QString statement = MemoCode->text(line - 1).trimmed();
    // Both values go into one arg call: a "%1" or "%2" inside the learner's statement is then left
    // as text and not filled in.
    Announce(QString("%1 – %2").arg(LineDescription(line), statement));
}

void TfrmVexoIDE::Announce(const QString& text)
{
    // Stored before the event is sent, because the event names only the editor and the kind of
    // notice and carries no text.
    lastAnnouncement = text;
    QAccessibleEvent alert(MemoCode, QAccessible::Alert);
    QAccessible::updateAccessibility(&alert);
}

// ---- keyboard --------------------------------------------------------------------------------------

void TfrmVexoIDE::SetTabOrder(const QList<QWidget*>& before)
{
    // Left to right, top to bottom, as the window is laid out: the game view the product window
    // hands in, the game values and variables, then the program bar, the editor and the pages below.
    QList<QWidget*> chain = before;
    chain << lBoxCodeVars;
    for (QPushButton* b : PnTools->findChildren<QPushButton*>(QString(), Qt::FindDirectChildrenOnly))
        chain << b;
    // Picks up the focusable rest of the bar, nested widgets included; the contains check skips
    // the buttons already listed.
    for (QWidget* w : PnTools->findChildren<QWidget*>())
        if (w->focusPolicy() & Qt::TabFocus && !chain.contains(w))
            chain << w;
    chain << MemoCode << PctrlMsg->tabBar();
    for (QWidget* page : {tsMsg, tsErrors, tsBreaks, tsStopOn})
        if (page)
            for (QWidget* w : page->findChildren<QWidget*>())
                if (w->focusPolicy() & Qt::TabFocus && !chain.contains(w))
                    chain << w;
    if (TimelineBar)
        chain << TimelineBar;
    // Null entries must go before the next filter, which calls window() on each widget.
    chain.removeAll(nullptr);
    // Only what lives in this window: a page that went elsewhere has its own order.
    chain.removeIf([this](QWidget* w) { return w->window() != this; });
    // The pairs are set from front to back, since each call places the second widget directly
    // after the first.
    for (int i = 1; i < chain.size(); ++i)
        setTabOrder(chain[i - 1], chain[i]);
    tabChain = chain;
}

// ---- settings --------------------------------------------------------------------------------------

void TfrmVexoIDE::ReadAccessSettings(TIniFile& ini)
{
    // Without a stored zoom the editor's font is left as it is.
    if (ini.ValueExists(kMain, "zoom"))
        SetZoomPercent(ini.ReadInteger(kMain, "zoom", 100));
    SetHighContrast(ini.ReadBool(kMain, "highcontrast", false));
    AcSpeakEvents->setChecked(ini.ReadBool(kMain, "speakevents", false));
}

bool TfrmVexoIDE::WriteAccessSettings(TIniFile& ini)
{
    // The percentage written is the one the rounded font really has. With a design size of 12, 133
    // is saved for size 16 and leads back to 16 when read.
    bool ok = ini.WriteInteger(kMain, "zoom", ZoomPercent());
    // The write stands before "&& ok", so it is tried even when an earlier one failed; the result
    // is true only if all succeed.
    ok = ini.WriteBool(kMain, "highcontrast", highContrast) && ok;
    ok = ini.WriteBool(kMain, "speakevents", AcSpeakEvents->isChecked()) && ok;
    return ok;
}
