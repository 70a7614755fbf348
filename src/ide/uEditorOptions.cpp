// The editor's behaviour options and the object that gives them to a QsciScintilla.
#include "uEditorOptions.h"

#include <algorithm>

#include <QApplication>
#include <QCursor>
#include <QDragEnterEvent>
#include <QKeyEvent>
#include <QLabel>
#include <QMimeData>
#include <QMouseEvent>
#include <QPainter>
#include <QProxyStyle>
#include <QScrollBar>
#include <QStyleOptionSlider>
#include <Qsci/qsciscintilla.h>

#include "uIniFile.h"

// Names the editor's switches, loads and saves them as booleans in an ini section, and makes a
// QsciScintilla behave accordingly. An option's number is both its bit in the set and its index in
// this table, so the two orders must agree. apply() pushes the settings the component supports
// directly; the rest are carried out by an event filter that handles a key or mouse event itself
// or resends it, then tidies up. During such an event onModified() records the lines touched, and
// afterUserEvent() uses that record to strip trailing blanks once the caret has left them.
const std::array<TOptionInfo, kEditorOptionCount> EditorOptionInfos = {{
    {"AltSetsColumnMode", "Spaltenweises Selektieren bei gedrückter Alt-Taste."},
    {"AutoIndent",
     "Setzt den Cursor für neue Zeilen auf die Position des ersten sichtbaren Zeichens der vorigen Zeile."},
    {"AutoSizeMaxScrollWidth", "Setzt die Maximale Scroll-Breite automatisch, wenn Text eingefügt wird."},
    {"DisableScrollArrows",
     "Deaktiviert die Scrollbar-Knöpfe, wenn nicht mehr in die jeweilige Richtung gescrollt werden kann."},
    {"DragDropEditing", "Es können per Drag&Drop Textblöcke verschoben werden."},
    {"DropFiles", "Aktiviert das Laden von Dateien per Drag&Drop."},
    {"EnhanceHomeKey", "Verbessertes Pos-1(Taste) Verhalten. (ähnlich wie in  Visual Studio)"},
    {"EnhanceEndKey", "Verbessertes Ende(Taste) Verhalten. (ähnlich wie in JDeveloper)"},
    {"GroupUndo",
     "Blockweises Rückgängig/Wiederherstellen. Alle Änderungen einer Art werden zusammen behandelt."},
    {"HalfPageScroll", "Bild Auf/Ab scrollt nur eine halbe Seite."},
    {"HideShowScrollbars", "Scrollbars sind nur sichtbar wenn nötig."},
    {"KeepCaretX", "Die X-Position des Cursors wird beim Zeilenwechsel beibehalten."},
    {"NoCaret", "Nicht sichtbare Eingabeaufforderung."},
    {"NoSelection", "Text kann nicht selektiert werden."},
    {"RightMouseMovesCursor", "Bei einem Rechtsklick wird der Cursor auf die Mausposition gesetzt."},
    {"ScrollByOneLess", "Bild Auf/Ab scrollt immer eine Zeile weniger."},
    {"ScrollHintFollows", "Der Scroll-Hint folgt der Maus."},
    {"ScrollPastEof", "Der Cursor kann hinter der dem letzten Zeichen des Quelltextes positioniert werden."},
    {"ScrollPastEol", "Der Cursor kann hinter der dem letzten Zeichen der Zeile positioniert werden."},
    {"ShowScrollHint", "Zeigt beim Scrollen einen Hint mit der obersten sichtbaren Zeile."},
    {"ShowSpecialChars", "Zeigt nicht sichtbare Zeichen."},
    {"SmartTabDelete", "Wie SmartTabs nur beim Löschen von Zeichen."},
    {"SmartTabs",
     "Tab setzt den Cursor auf die Position das nächsten sichtbaren Zeichens der vorigen Zeile. (SmartTabs)"},
    {"SpecialLineDefaultFg", "Deaktiviert vordifierte Vordergrund-Textfarben."},
    {"TabIndent", "<Tab> und <Shift><Tab> fungieren als Blockeinzug vergrößern/verringern."},
    {"TabsToSpaces", "Tabs werden als Leerzeichen umgesetzt."},
    {"TrimTrailingSpaces", "Nicht sichtbare Zeichen an Zeilenenden werden nicht gespeichert."},
}};

// The result is both the state of a freshly attached editor and the fallback for settings that
// cannot be read, so a change here shows in both places.
TEditorOptions DefaultEditorOptions()
{
    TEditorOptions o;
    for (TEditorOption e : {eoAltSetsColumnMode, eoAutoIndent, eoAutoSizeMaxScrollWidth, eoDragDropEditing,
                            eoDropFiles, eoEnhanceEndKey, eoGroupUndo, eoScrollByOneLess, eoScrollPastEol,
                            eoShowScrollHint, eoTabIndent, eoTabsToSpaces, eoTrimTrailingSpaces})
        o.set(e);
    return o;
}

TEditorOptions ReadEditorOptions(const TIniFile& ini)
{
    TEditorOptions o = DefaultEditorOptions();
    // The bit already in o is passed as the default, so a key without a stored value keeps the
    // setting from DefaultEditorOptions().
    for (int i = 0; i < kEditorOptionCount; ++i)
        o.set(i, ini.ReadBool(kEditorSection, EditorOptionInfos[i].ident, o.test(i)));
    return o;
}

bool WriteEditorOptions(TIniFile& ini, const TEditorOptions& options)
{
    bool ok = true;
    // The write stands to the left of && so that it still runs after an earlier one has failed:
    // one bad entry does not keep the later options from being saved, yet the result stays false.
    for (int i = 0; i < kEditorOptionCount; ++i)
        ok = ini.WriteBool(kEditorSection, EditorOptionInfos[i].ident, options.test(i)) && ok;
    return ok;
}

namespace {

using Sci = QsciScintillaBase;

// Asked of the component: the editor's own flag for it is brought up to date only when it repaints.
bool HasSelection(const QsciScintilla* ed)
{
    return ed->SendScintilla(Sci::SCI_GETSELECTIONSTART) != ed->SendScintilla(Sci::SCI_GETSELECTIONEND);
}

// Line-break characters do not count as blank. The scans that use this are bounded by the line's
// start or end position, so they never join two lines.
bool IsBlank(int c)
{
    return c == ' ' || c == '\t';
}

// Greys a scroll bar's arrow button while the bar cannot move further that way.
class TScrollArrowStyle : public QProxyStyle {
public:
    // The style keeps a plain pointer to its owner and asks it at paint time, so a changed option
    // needs just a repaint and no new style. The owner must outlive the painting.
    explicit TScrollArrowStyle(const TVexoEditorOptions* owner) : owner(owner) {}

    void drawComplexControl(ComplexControl cc, const QStyleOptionComplex* opt, QPainter* p,
                            const QWidget* w) const override
    {
        // The bar is drawn normally first and the veil laid over it, which keeps the look of
        // whatever style lies underneath.
        QProxyStyle::drawComplexControl(cc, opt, p, w);
        if (cc != CC_ScrollBar || !owner->has(eoDisableScrollArrows))
            return;
        const auto* sb = qstyleoption_cast<const QStyleOptionSlider*>(opt);
        if (!sb)
            return;
        QColor veil = opt->palette.color(QPalette::Window);
        // 170 of 255 is two thirds opaque, so the arrow still shows faintly through the window
        // colour.
        veil.setAlpha(170);
        // The two ends are tested separately: a bar with nothing to scroll has minimum equal to
        // maximum and gets both arrows veiled.
        if (sb->sliderValue <= sb->minimum)
            p->fillRect(subControlRect(cc, opt, SC_ScrollBarSubLine, w), veil);
        if (sb->sliderValue >= sb->maximum)
            p->fillRect(subControlRect(cc, opt, SC_ScrollBarAddLine, w), veil);
    }

private:
    const TVexoEditorOptions* owner;
};

}  // namespace

// The editor becomes the QObject parent, so this object is deleted with it and Of() can find it
// among its children. apply() has to come last, because it uses the bars, the hint label and opts.
TVexoEditorOptions::TVexoEditorOptions(QsciScintilla* editor) : QObject(editor), ed(editor)
{
    setObjectName("editorOptions");
    arrowStyle = new TScrollArrowStyle(this);
    // QWidget::setStyle does not take ownership, so the one style shared by both bars is made a
    // child of this object to be freed with it.
    arrowStyle->setParent(this);
    bars = {ed->verticalScrollBar(), ed->horizontalScrollBar()};
    for (auto& b : bars)
        b->setStyle(arrowStyle);

    // Qt::ToolTip makes the label a window of its own although the editor is its parent. That is
    // why onScroll() places it in global coordinates.
    scrollHint = new QLabel(ed, Qt::ToolTip);
    scrollHint->setObjectName("ScrollHint");
    scrollHint->setForegroundRole(QPalette::ToolTipText);
    scrollHint->setBackgroundRole(QPalette::ToolTipBase);
    scrollHint->setAutoFillBackground(true);
    scrollHint->setFrameShape(QFrame::Box);
    scrollHint->setMargin(2);
    scrollHint->hide();
    connect(ed->verticalScrollBar(), &QScrollBar::valueChanged, this, &TVexoEditorOptions::onScroll);
    connect(ed->verticalScrollBar(), &QScrollBar::sliderReleased, scrollHint, &QWidget::hide);

    connect(ed, &QsciScintillaBase::SCN_MODIFIED, this,
            [this](int position, int type, const char*, int length, int linesAdded, int, int, int, int, int) {
                onModified(position, type, length, linesAdded);
            });
    // Selections and caret moves made without a key or mouse event (menus, other windows) are seen
    // when the editor next reports its state.
    connect(ed, &QsciScintilla::selectionChanged, this, [this] {
        // Collapsing may report another selection change; by then nothing is selected and
        // collapseSelection() returns at once, so this does not go round in circles.
        if (has(eoNoSelection))
            collapseSelection();
    });
    connect(ed, &QsciScintilla::cursorPositionChanged, this, [this](int, int) {
        // During a key or mouse event the caret may move several times before it comes to rest.
        // Trimming waits for afterUserEvent(), which sees the final position.
        if (!inUserEvent)
            TrimEditedLine();
    });
    // Two filters are needed because keys reach the editor widget itself, while mouse and drag
    // events go to its viewport.
    ed->installEventFilter(this);
    ed->viewport()->installEventFilter(this);
    opts = DefaultEditorOptions();
    apply();
}

// QObject deletes children after this body has run, so the bars must drop the shared style here,
// before it is freed. The editor is not called, since it may itself be in the middle of its
// destruction.
TVexoEditorOptions::~TVexoEditorOptions()
{
    for (auto& b : bars)
        if (b)
            b->setStyle(nullptr);
}

// Returns null for a null editor and for one that has no options object attached. Only direct
// children are searched, so an editor nested inside another widget of this one is not mistaken for
// it.
TVexoEditorOptions* TVexoEditorOptions::Of(QsciScintilla* editor)
{
    return editor ? editor->findChild<TVexoEditorOptions*>(QString(), Qt::FindDirectChildrenOnly) : nullptr;
}

// Lines count from 0 inside the component and from 1 for the reader: topLine 0 is shown as 1.
QString TVexoEditorOptions::ScrollHintText(int topLine)
{
    return QString("Oberste Zeile: %1").arg(topLine + 1);
}

// The callback runs after apply(), so a listener that looks at the editor already finds the new
// behaviour. It is also called when the new set equals the old one.
void TVexoEditorOptions::setOptions(const TEditorOptions& options)
{
    opts = options;
    apply();
    if (OnChanged)
        OnChanged(opts);
}

// Brings the component in line with opts. It can be called repeatedly: steps that would lose
// state, such as resetting the scroll width, first check whether they are needed.
void TVexoEditorOptions::apply()
{
    ed->setAutoIndent(has(eoAutoIndent));
    // Read before the flag is overwritten. Otherwise changing some unrelated option would shrink a
    // width that tracking has already built up.
    const bool wasTracking = ed->SendScintilla(Sci::SCI_GETSCROLLWIDTHTRACKING);
    ed->SendScintilla(Sci::SCI_SETSCROLLWIDTHTRACKING, static_cast<unsigned long>(has(eoAutoSizeMaxScrollWidth)));
    if (has(eoAutoSizeMaxScrollWidth)) {
        // Switched on, the width grows from nothing to the longest line the editor has shown.
        if (!wasTracking)
            ed->SendScintilla(Sci::SCI_SETSCROLLWIDTH, 1UL);
    } else {
        // A fixed width of 1024 characters, as wide as lines usually get.
        const long w = ed->SendScintilla(Sci::SCI_TEXTWIDTH, Sci::STYLE_DEFAULT, "0");
        // With a "0" 8 pixels wide this gives 8192 pixels. The lower bound of 1 keeps the width
        // positive should the measured text width be 0.
        ed->SendScintilla(Sci::SCI_SETSCROLLWIDTH, static_cast<unsigned long>(std::max(1L, w) * 1024));
    }
    const Qt::ScrollBarPolicy policy = has(eoHideShowScrollbars) ? Qt::ScrollBarAsNeeded : Qt::ScrollBarAlwaysOn;
    ed->setVerticalScrollBarPolicy(policy);
    ed->setHorizontalScrollBarPolicy(policy);
    ed->SendScintilla(Sci::SCI_SETCARETSTYLE,
                      static_cast<unsigned long>(has(eoNoCaret) ? Sci::CARETSTYLE_INVISIBLE : Sci::CARETSTYLE_LINE));
    // The sense is reversed: the component's flag stops scrolling at the last line, so it is set
    // when scrolling past the end is off.
    ed->SendScintilla(Sci::SCI_SETENDATLASTLINE, static_cast<unsigned long>(!has(eoScrollPastEof)));
    // Column selections may reach past short lines in either case; the option just decides whether
    // the ordinary caret may go there too.
    ed->SendScintilla(Sci::SCI_SETVIRTUALSPACEOPTIONS,
                      static_cast<unsigned long>(Sci::SCVS_RECTANGULARSELECTION |
                                                 (has(eoScrollPastEol) ? Sci::SCVS_USERACCESSIBLE : 0)));
    if (!has(eoScrollPastEol)) {
        // A caret standing beyond the line end goes back to it.
        const long pos = ed->SendScintilla(Sci::SCI_GETCURRENTPOS);
        // Setting an empty selection at the same position drops the virtual columns. With text
        // selected it is left out, as it would lose the selection.
        if (ed->SendScintilla(Sci::SCI_GETSELECTIONNCARETVIRTUALSPACE, 0UL) > 0 && !HasSelection(ed))
            ed->SendScintilla(Sci::SCI_SETEMPTYSELECTION, static_cast<unsigned long>(pos));
    }
    ed->setWhitespaceVisibility(has(eoShowSpecialChars) ? QsciScintilla::WsVisible : QsciScintilla::WsInvisible);
    ed->setEolVisibility(has(eoShowSpecialChars));
    ed->setIndentationsUseTabs(!has(eoTabsToSpaces));
    if (has(eoNoSelection))
        collapseSelection();
    hideTextColorIndicators();
    // Forgets the waiting line, so that switching the option on again later does not trim a line
    // edited long before.
    if (!has(eoTrimTrailingSpaces))
        editedLine = -1;
    if (!has(eoShowScrollHint))
        scrollHint->hide();
    // The arrow veil and the option behind it are read while painting, so the bars need a repaint
    // to show a change.
    for (auto& b : bars)
        if (b)
            b->update();
    ed->viewport()->update();
}

// ---- events ----

bool TVexoEditorOptions::eventFilter(QObject* obj, QEvent* e)
{
    // passThrough() sends the event to the same object, which brings it back to this filter.
    // Letting it by here is what delivers it to the editor and prevents endless recursion.
    if (resending)
        return false;
    if (obj == ed) {
        if (e->type() == QEvent::KeyPress) {
            auto* k = static_cast<QKeyEvent*>(e);
            // Tells onModified() and the cursor signal that changes now come from the user. Each
            // exit with the object still alive must count it down again, or later program changes
            // would be taken for typing.
            ++inUserEvent;
            // -1 means no line touched yet. The record covers this one event and is filled by
            // onModified() while the event is handled.
            touchedFirst = touchedLast = -1;
            touchedByUndo = false;
            // A key may end the window, and this object with its editor.
            QPointer<TVexoEditorOptions> alive(this);
            bool done = handleKey(k);
            if (!done) {
                if (!has(eoGroupUndo)) {
                    // An empty undo group closes the one before: every key is undone on its own.
                    ed->SendScintilla(Sci::SCI_BEGINUNDOACTION);
                    ed->SendScintilla(Sci::SCI_ENDUNDOACTION);
                }
                passThrough(obj, e);
                // Once the object is gone no member may be used, not even the counter, so the
                // filter leaves at once.
                if (!alive)
                    return true;
            }
            afterUserEvent();
            --inUserEvent;
            // Needed for keys handled here: Qt offers a key that is not accepted to the parent
            // widgets, even when a filter has stopped it.
            e->accept();
            return true;
        }
        return false;
    }
    if (obj != ed->viewport())
        return false;
    switch (e->type()) {
    case QEvent::MouseButtonPress:
    case QEvent::MouseButtonDblClick:
    case QEvent::MouseMove:
    case QEvent::MouseButtonRelease: {
        ++inUserEvent;
        touchedFirst = touchedLast = -1;
        touchedByUndo = false;
        QPointer<TVexoEditorOptions> alive(this);
        // A true result means beforeMouse() has already sent a changed copy, so sending the
        // original too would deliver the click twice.
        if (!beforeMouse(obj, static_cast<QMouseEvent*>(e)))
            passThrough(obj, e);
        if (!alive)
            return true;
        afterUserEvent();
        --inUserEvent;
        return true;
    }
    case QEvent::DragEnter:
    case QEvent::DragMove:
    case QEvent::Drop:
        return dragEvent(e);
    default:
        return false;
    }
}

// Delivers the event from inside the filter instead of letting Qt do so afterwards. This way the
// caller can run code after the editor has reacted, which returning false from the filter would
// not allow.
void TVexoEditorOptions::passThrough(QObject* obj, QEvent* e)
{
    QPointer<TVexoEditorOptions> alive(this);
    resending = true;
    QCoreApplication::sendEvent(obj, e);
    // The flag belongs to this object, so it is cleared only if the object has survived the
    // delivery.
    if (alive)
        resending = false;
    // The editor has had it (and its parents, had it been left): nobody else gets it again.
    e->accept();
}

void TVexoEditorOptions::afterUserEvent()
{
    int line = 0, index = 0;
    ed->getCursorPosition(&line, &index);
    if (touchedFirst >= 0 && !touchedByUndo) {
        if (has(eoTrimTrailingSpaces) && !ed->isReadOnly()) {
            // Trimming removes blanks within a line and no line breaks, so the line numbers stay
            // valid throughout the loop.
            for (int l = touchedFirst; l <= touchedLast; ++l)
                if (l != line)
                    trimLine(l);
            // A line still waiting from an earlier edit is trimmed now if the loop has not covered
            // it, because editedLine can hold just one line and is about to be replaced.
            if (editedLine >= 0 && editedLine != line && (editedLine < touchedFirst || editedLine > touchedLast))
                trimLine(editedLine);
            editedLine = line;
        }
    } else if (touchedFirst >= 0) {
        // An undo or redo brings back what was there; trimming it again would end the redo chain.
        editedLine = -1;
    } else {
        TrimEditedLine();
    }
    if (has(eoNoSelection))
        collapseSelection();
}

// Trims the waiting line once the caret is elsewhere; with evenCaretLine it does so even under the
// caret. While a trim is running it returns, since the deletion can itself cause cursor signals
// that lead back here.
void TVexoEditorOptions::TrimEditedLine(bool evenCaretLine)
{
    if (editedLine < 0 || trimming)
        return;
    int line = 0, index = 0;
    ed->getCursorPosition(&line, &index);
    if (line == editedLine && !evenCaretLine)
        return;
    // The number is copied and the field cleared before the text changes, so a nested call finds
    // no line waiting.
    const int l = editedLine;
    editedLine = -1;
    if (has(eoTrimTrailingSpaces) && !ed->isReadOnly())
        trimLine(l);
}

// Walks back from the line end over blanks and deletes them in one go. For "ab" followed by two
// spaces, end is start + 4 and cut becomes start + 2, so 2 bytes go. A line of blanks alone
// becomes empty, and a line number outside the text is ignored.
void TVexoEditorOptions::trimLine(int line)
{
    if (line < 0 || line >= ed->lines())
        return;
    const long start = ed->SendScintilla(Sci::SCI_POSITIONFROMLINE, static_cast<unsigned long>(line));
    const long end = ed->SendScintilla(Sci::SCI_GETLINEENDPOSITION, static_cast<unsigned long>(line));
    long cut = end;
    while (cut > start && IsBlank(static_cast<int>(ed->SendScintilla(Sci::SCI_GETCHARAT, static_cast<unsigned long>(cut - 1)))))
        --cut;
    // Leaves before any undo action is opened, so a line without trailing blanks adds nothing to
    // the undo history.
    if (cut == end)
        return;
    // An undo step of its own: undoing the last key must not bring the blanks back with it.
    trimming = true;
    ed->SendScintilla(Sci::SCI_BEGINUNDOACTION);
    ed->SendScintilla(Sci::SCI_DELETERANGE, static_cast<unsigned long>(cut), end - cut);
    ed->SendScintilla(Sci::SCI_ENDUNDOACTION);
    trimming = false;
}

// Does two jobs: it keeps the remembered line numbers right when lines are added or removed above
// them, and it records which lines a user event changed. The renumbering applies to every change,
// whoever made it, and so comes before the tests for trimming and inUserEvent.
void TVexoEditorOptions::onModified(int position, int type, int length, int linesAdded)
{
    if (!(type & (Sci::SC_MOD_INSERTTEXT | Sci::SC_MOD_DELETETEXT | Sci::SC_MOD_BEFOREDELETE))) {
        if ((type & Sci::SC_MOD_CHANGEINDICATOR) && has(eoSpecialLineDefaultFg))
            hideTextColorIndicators();
        return;
    }
    const int line = static_cast<int>(ed->SendScintilla(Sci::SCI_LINEFROMPOSITION, static_cast<unsigned long>(position)));
    const long lineStart = ed->SendScintilla(Sci::SCI_POSITIONFROMLINE, static_cast<unsigned long>(line));
    // The lines of the range can be counted only while the text is still there, which is why the
    // shift is done on the notice before the deletion.
    if (type & Sci::SC_MOD_BEFOREDELETE) {
        // Lines after the first of the range join it; the ones below move up.
        const int last = static_cast<int>(
            ed->SendScintilla(Sci::SCI_LINEFROMPOSITION, static_cast<unsigned long>(position + length)));
        if (editedLine > line && editedLine <= last)
            editedLine = line;
        else if (editedLine > last)
            editedLine -= last - line;
        if (touchedLast > line && touchedLast <= last)
            touchedLast = line;
        else if (touchedLast > last)
            touchedLast -= last - line;
        // Keeps the range in order after touchedLast has moved up. If both are -1 they stay so.
        touchedFirst = std::min(touchedFirst, touchedLast);
        return;
    }
    if ((type & Sci::SC_MOD_INSERTTEXT) && linesAdded > 0) {
        // Text put in front of a line pushes that line down with the rest.
        const int from = position == lineStart ? line : line + 1;
        if (editedLine >= from)
            editedLine += linesAdded;
        if (touchedLast >= from)
            touchedLast += linesAdded;
    }
    // The blanks removed by trimLine() are not an edit; recording them would mark the line as
    // touched again.
    if (trimming)
        return;
    if (!inUserEvent) {
        // Text set or changed by the program itself (loading, replacing) is not the learner's edit.
        editedLine = -1;
        return;
    }
    // linesAdded is negative for a deletion across lines. What remains is then a single line, so
    // it counts as 0 here.
    const int lastLine = line + std::max(0, linesAdded);
    touchedFirst = touchedFirst < 0 ? line : std::min(touchedFirst, line);
    touchedLast = std::max(touchedLast, lastLine);
    // One undone or redone change marks the whole event, and afterUserEvent() then trims nothing.
    if (type & (Sci::SC_PERFORMED_UNDO | Sci::SC_PERFORMED_REDO))
        touchedByUndo = true;
}

// The selection ends at the caret, not at its start, so the caret does not jump.
void TVexoEditorOptions::collapseSelection()
{
    if (!HasSelection(ed))
        return;
    ed->SendScintilla(Sci::SCI_SETEMPTYSELECTION,
                      static_cast<unsigned long>(ed->SendScintilla(Sci::SCI_GETCURRENTPOS)));
}

// Safe to repeat after each indicator change: a hidden indicator no longer has the text-colour
// style and is passed over. A nonzero hiddenIndicatorStyle entry marks one that was hidden here,
// so indicators hidden by other code are not switched on when the option goes off.
void TVexoEditorOptions::hideTextColorIndicators()
{
    // Special lines colour their text through text-colour indicators; with the option those are
    // switched off, so the text keeps the colours of its syntax.
    for (int i = 0; i <= Sci::INDIC_MAX && i < static_cast<int>(hiddenIndicatorStyle.size()); ++i) {
        const long style = ed->SendScintilla(Sci::SCI_INDICGETSTYLE, static_cast<unsigned long>(i));
        if (has(eoSpecialLineDefaultFg) && style == Sci::INDIC_TEXTFORE) {
            hiddenIndicatorStyle[i] = Sci::INDIC_TEXTFORE;
            ed->SendScintilla(Sci::SCI_INDICSETSTYLE, static_cast<unsigned long>(i), static_cast<long>(Sci::INDIC_HIDDEN));
        } else if (!has(eoSpecialLineDefaultFg) && hiddenIndicatorStyle[i] && style == Sci::INDIC_HIDDEN) {
            ed->SendScintilla(Sci::SCI_INDICSETSTYLE, static_cast<unsigned long>(i), static_cast<long>(hiddenIndicatorStyle[i]));
            hiddenIndicatorStyle[i] = 0;
        }
    }
}

// The hint appears just while the slider is held with the mouse. Scrolling by wheel, key or
// program hides it, because the sliderReleased signal would not come to do so.
void TVexoEditorOptions::onScroll(int value)
{
    QScrollBar* bar = ed->verticalScrollBar();
    if (!has(eoShowScrollHint) || !bar->isSliderDown()) {
        scrollHint->hide();
        return;
    }
    scrollHint->setText(ScrollHintText(value));
    scrollHint->adjustSize();
    QPoint at;
    if (has(eoScrollHintFollows)) {
        // Left of the mouse, level with it.
        const QPoint m = QCursor::pos();
        // With the mouse at x 500 and a hint 100 wide, the left edge is at 396, which leaves a gap
        // of 4 pixels.
        at = QPoint(m.x() - scrollHint->width() - 4, m.y() - scrollHint->height() / 2);
    } else {
        // The editor's top right corner, beside the scroll bar.
        const int right = ed->viewport()->width();
        at = ed->viewport()->mapToGlobal(QPoint(right - scrollHint->width() - 4, 10));
    }
    scrollHint->move(at);
    scrollHint->show();
    scrollHint->raise();
}

// ---- mouse ----

bool TVexoEditorOptions::beforeMouse(QObject* viewport, QMouseEvent* m)
{
    // Adjusts caret or selection before the editor sees the event and normally returns false, so
    // that the original is still delivered.
    const QPoint p = m->position().toPoint();
    if (m->type() == QEvent::MouseButtonPress && m->button() == Qt::RightButton && has(eoRightMouseMovesCursor)) {
        // A right click inside the selection keeps it for the pop-up menu.
        const long pos = ed->SendScintilla(Sci::SCI_POSITIONFROMPOINT, static_cast<unsigned long>(p.x()), static_cast<long>(p.y()));
        const long s = ed->SendScintilla(Sci::SCI_GETSELECTIONSTART), e = ed->SendScintilla(Sci::SCI_GETSELECTIONEND);
        // The selection's end is exclusive: with 10 to 20 selected, a click at 19 keeps the
        // selection and one at 20 moves the caret.
        if (!(s < e && pos >= s && pos < e))
            ed->SendScintilla(Sci::SCI_GOTOPOS, static_cast<unsigned long>(pos));
    }
    if (m->type() == QEvent::MouseButtonPress && m->button() == Qt::LeftButton && !has(eoDragDropEditing) &&
        HasSelection(ed)) {
        // Without drag and drop a press inside the selection starts a new one instead of a drag.
        collapseSelection();
    }
    if ((m->modifiers() & Qt::AltModifier) && !has(eoAltSetsColumnMode)) {
        // Alt alone no longer turns a mouse selection into a column selection.
        QMouseEvent plain(m->type(), m->position(), m->scenePosition(), m->globalPosition(), m->button(),
                          m->buttons(), m->modifiers() & ~Qt::AltModifier, m->pointingDevice());
        // Just Alt is taken out, so Shift and Ctrl keep their effect. The copy lives on the stack,
        // which suffices because passThrough() delivers it before returning.
        passThrough(viewport, &plain);
        m->accept();
        return true;
    }
    return false;
}

bool TVexoEditorOptions::dragEvent(QEvent* e)
{
    // Drag enter and drag move events derive from QDropEvent in Qt, so one cast fits all three
    // types the filter sends here.
    auto* d = static_cast<QDropEvent*>(e);
    const QMimeData* mime = d->mimeData();
    const bool files = mime && mime->hasUrls();
    // Data with URLs is judged by the file option alone, anything else by the text option.
    // Returning true keeps a refused drag from reaching the editor.
    if ((files && !has(eoDropFiles)) || (!files && !has(eoDragDropEditing))) {
        d->setDropAction(Qt::IgnoreAction);
        d->ignore();
        return true;
    }
    return false;
}

// ---- keys ----

bool TVexoEditorOptions::handleKey(QKeyEvent* k)
{
    // The keypad flag is removed so that Home or an arrow on the number pad acts like its twin.
    // Combinations with Ctrl, Alt or Meta are left to the component.
    const Qt::KeyboardModifiers mods = k->modifiers() & ~Qt::KeypadModifier;
    const bool shift = mods == Qt::ShiftModifier;
    const bool plain = mods == Qt::NoModifier;
    if (!plain && !shift)
        return false;
    switch (k->key()) {
    case Qt::Key_Home:
        return homeKey(shift);
    case Qt::Key_End:
        return endKey(shift);
    case Qt::Key_PageUp:
        return pageKey(-1, shift);
    case Qt::Key_PageDown:
        return pageKey(1, shift);
    case Qt::Key_Up:
    case Qt::Key_Down:
        // Returning to the remembered column is what the component does by itself, so with the
        // option on the key is simply passed along.
        if (has(eoKeepCaretX))
            return false;
        // The caret stays where the shorter line put it.
        if (k->key() == Qt::Key_Up)
            ed->SendScintilla(shift ? Sci::SCI_LINEUPEXTEND : Sci::SCI_LINEUP);
        else
            ed->SendScintilla(shift ? Sci::SCI_LINEDOWNEXTEND : Sci::SCI_LINEDOWN);
        // Makes the present column the remembered one. Going from column 20 to a line of 5
        // characters, the next step aims at column 5 instead of returning to 20.
        ed->SendScintilla(Sci::SCI_CHOOSECARETX);
        return true;
    case Qt::Key_Tab:
        return plain && tabKey();
    case Qt::Key_Backtab:
        return shiftTabKey();
    case Qt::Key_Backspace:
        return plain && backspaceKey();
    default:
        return false;
    }
}

// Moves the caret of the main selection; with extend the anchor stays, otherwise anchor and caret
// go together. Setting positions clears virtual space, so the anchor's share is read first and put
// back, and the caret's is set afterwards.
void TVexoEditorOptions::moveCaret(long pos, long virtualSpace, bool extend)
{
    if (extend) {
        const long anchor = ed->SendScintilla(Sci::SCI_GETANCHOR);
        const long anchorVirtual = ed->SendScintilla(Sci::SCI_GETSELECTIONNANCHORVIRTUALSPACE, 0UL);
        ed->SendScintilla(Sci::SCI_SETSELECTION, static_cast<unsigned long>(pos), anchor);
        ed->SendScintilla(Sci::SCI_SETSELECTIONNANCHORVIRTUALSPACE, 0UL, anchorVirtual);
    } else {
        ed->SendScintilla(Sci::SCI_SETEMPTYSELECTION, static_cast<unsigned long>(pos));
    }
    if (virtualSpace > 0) {
        ed->SendScintilla(Sci::SCI_SETSELECTIONNCARETVIRTUALSPACE, 0UL, virtualSpace);
        if (!extend)
            ed->SendScintilla(Sci::SCI_SETSELECTIONNANCHORVIRTUALSPACE, 0UL, virtualSpace);
    }
    // Setting the selection does not scroll by itself, so the caret could otherwise end up out of
    // view.
    ed->SendScintilla(Sci::SCI_SCROLLCARET);
}

// With an indentation of 4 in the enhanced mode, a caret at column 10 goes to 4, from 4 to 0, and
// from 0 back to 4; from 2, inside the indentation, it goes to 0. Without that mode it goes to the
// line start.
bool TVexoEditorOptions::homeKey(bool extend)
{
    const long caret = ed->SendScintilla(Sci::SCI_GETCURRENTPOS);
    const long line = ed->SendScintilla(Sci::SCI_LINEFROMPOSITION, static_cast<unsigned long>(caret));
    const long start = ed->SendScintilla(Sci::SCI_POSITIONFROMLINE, static_cast<unsigned long>(line));
    long target = start;
    if (has(eoEnhanceHomeKey)) {
        const long firstNonBlank = ed->SendScintilla(Sci::SCI_GETLINEINDENTPOSITION, static_cast<unsigned long>(line));
        // In virtual space the position is still that of the line end, so on a line of blanks
        // alone it would look as if the caret stood at firstNonBlank.
        const bool beyond = ed->SendScintilla(Sci::SCI_GETSELECTIONNCARETVIRTUALSPACE, 0UL) > 0;
        // From the text (or the line start) to its first character; from the indentation to the
        // line start.
        if (beyond || caret > firstNonBlank || caret == start)
            target = firstNonBlank;
    }
    moveCaret(target, 0, extend);
    ed->SendScintilla(Sci::SCI_CHOOSECARETX);
    return true;
}

// For "abc" followed by two spaces the enhanced key goes from column 1 to 3, from 3 to 5 and from
// 5 back to 3. Without trailing blanks both targets are the same.
bool TVexoEditorOptions::endKey(bool extend)
{
    const long caret = ed->SendScintilla(Sci::SCI_GETCURRENTPOS);
    const long line = ed->SendScintilla(Sci::SCI_LINEFROMPOSITION, static_cast<unsigned long>(caret));
    const long start = ed->SendScintilla(Sci::SCI_POSITIONFROMLINE, static_cast<unsigned long>(line));
    const long end = ed->SendScintilla(Sci::SCI_GETLINEENDPOSITION, static_cast<unsigned long>(line));
    long target = end;
    if (has(eoEnhanceEndKey)) {
        long lastNonBlank = end;
        while (lastNonBlank > start &&
               IsBlank(static_cast<int>(ed->SendScintilla(Sci::SCI_GETCHARAT, static_cast<unsigned long>(lastNonBlank - 1)))))
            --lastNonBlank;
        const bool beyond = ed->SendScintilla(Sci::SCI_GETSELECTIONNCARETVIRTUALSPACE, 0UL) > 0;
        // To the end of the text; from there on to the end of the line.
        if (beyond || caret != lastNonBlank)
            target = lastNonBlank;
    }
    moveCaret(target, 0, extend);
    ed->SendScintilla(Sci::SCI_CHOOSECARETX);
    return true;
}

// Moves view and caret by the same number of lines, so the caret keeps its height on the screen
// unless one of them meets the start or end of the text.
bool TVexoEditorOptions::pageKey(int direction, bool extend)
{
    const long onScreen = std::max(1L, ed->SendScintilla(Sci::SCI_LINESONSCREEN));
    long step = has(eoHalfPageScroll) ? onScreen / 2 : onScreen;
    if (has(eoScrollByOneLess))
        --step;
    // With 41 lines on screen, half a page less one is 19. On a one-line view the sum would be -1,
    // and the bound keeps the key moving forward by 1.
    step = std::max(1L, step);
    const long lineCount = ed->SendScintilla(Sci::SCI_GETLINECOUNT);
    const long top = ed->SendScintilla(Sci::SCI_GETFIRSTVISIBLELINE);
    // For 100 lines with 40 on screen the top line may go to 60, or to 99 when scrolling past the
    // end is allowed. A text shorter than the screen gives 0.
    const long maxTop = has(eoScrollPastEof) ? lineCount - 1 : std::max(0L, lineCount - onScreen);
    const long newTop = std::clamp(top + direction * step, 0L, std::max(0L, maxTop));

    const long caret = ed->SendScintilla(Sci::SCI_GETCURRENTPOS);
    const long line = ed->SendScintilla(Sci::SCI_LINEFROMPOSITION, static_cast<unsigned long>(caret));
    // Virtual columns are counted in, so a caret beyond a short line keeps its visual column.
    const long column = ed->SendScintilla(Sci::SCI_GETCOLUMN, static_cast<unsigned long>(caret)) +
                        ed->SendScintilla(Sci::SCI_GETSELECTIONNCARETVIRTUALSPACE, 0UL);
    const long newLine = std::clamp(line + direction * step, 0L, lineCount - 1);
    const long pos = ed->SendScintilla(Sci::SCI_FINDCOLUMN, static_cast<unsigned long>(newLine), column);
    const long reached = ed->SendScintilla(Sci::SCI_GETCOLUMN, static_cast<unsigned long>(pos));
    // Aiming at column 30 on a line that ends at 12 leaves 18 columns of virtual space. If that is
    // not allowed, the caret stays at 12.
    const long virtualSpace = has(eoScrollPastEol) ? std::max(0L, column - reached) : 0L;
    // The view is set first; the scrolling at the end of moveCaret() then has to correct it only
    // if the caret is not in view.
    ed->SendScintilla(Sci::SCI_SETFIRSTVISIBLELINE, static_cast<unsigned long>(newTop));
    moveCaret(pos, virtualSpace, extend);
    return true;
}

// Inserting at the caret does not carry it along, so it is moved behind the text explicitly.
// Positions count bytes, as does QByteArray::size(), so the sum is right.
void TVexoEditorOptions::insertAtCaret(const QByteArray& text)
{
    const long caret = ed->SendScintilla(Sci::SCI_GETCURRENTPOS);
    ed->SendScintilla(Sci::SCI_INSERTTEXT, static_cast<unsigned long>(caret), text.constData());
    ed->SendScintilla(Sci::SCI_GOTOPOS, static_cast<unsigned long>(caret + text.size()));
    ed->SendScintilla(Sci::SCI_CHOOSECARETX);
}

// A false result leaves the key to the component, as for a read-only text, a block to indent, or a
// plain tab without smart tabs. Otherwise a selection is replaced and the caret advanced to a
// computed column.
bool TVexoEditorOptions::tabKey()
{
    if (ed->isReadOnly())
        return false;
    const long selStart = ed->SendScintilla(Sci::SCI_GETSELECTIONSTART);
    const long selEnd = ed->SendScintilla(Sci::SCI_GETSELECTIONEND);
    const bool selection = selStart != selEnd;
    if (selection && has(eoTabIndent)) {
        const long l1 = ed->SendScintilla(Sci::SCI_LINEFROMPOSITION, static_cast<unsigned long>(selStart));
        const long l2 = ed->SendScintilla(Sci::SCI_LINEFROMPOSITION, static_cast<unsigned long>(selEnd));
        if (l1 != l2)
            return false;  // the component indents the block
    }
    if (!selection && !has(eoSmartTabs))
        return false;
    const long tabWidth = std::max(1, ed->tabWidth());
    // Removing the selection and inserting the blanks form one undo step.
    ed->SendScintilla(Sci::SCI_BEGINUNDOACTION);
    if (selection)
        ed->SendScintilla(Sci::SCI_REPLACESEL, 0UL, "");
    const long caret = ed->SendScintilla(Sci::SCI_GETCURRENTPOS);
    const long line = ed->SendScintilla(Sci::SCI_LINEFROMPOSITION, static_cast<unsigned long>(caret));
    const long virtualSpace = ed->SendScintilla(Sci::SCI_GETSELECTIONNCARETVIRTUALSPACE, 0UL);
    const long column = ed->SendScintilla(Sci::SCI_GETCOLUMN, static_cast<unsigned long>(caret)) + virtualSpace;
    long width = 0;
    if (has(eoSmartTabs)) {
        // Up to the start of the next word of the nearest line above that reaches this column.
        for (long above = line - 1; above >= 0; --above) {
            long p = ed->SendScintilla(Sci::SCI_FINDCOLUMN, static_cast<unsigned long>(above), column);
            const long end = ed->SendScintilla(Sci::SCI_GETLINEENDPOSITION, static_cast<unsigned long>(above));
            // Skips lines that are too short, and those where the column falls inside a tab, since
            // no character starts there.
            if (p >= end || ed->SendScintilla(Sci::SCI_GETCOLUMN, static_cast<unsigned long>(p)) != column)
                continue;
            // Over the rest of the word, then over the blanks behind it. Below "if (a)" a caret at
            // column 0 gets a width of 3, the column of the bracket. If no further word follows,
            // the line's end is the target.
            while (p < end && !IsBlank(static_cast<int>(ed->SendScintilla(Sci::SCI_GETCHARAT, static_cast<unsigned long>(p)))))
                ++p;
            while (p < end && IsBlank(static_cast<int>(ed->SendScintilla(Sci::SCI_GETCHARAT, static_cast<unsigned long>(p)))))
                ++p;
            width = ed->SendScintilla(Sci::SCI_GETCOLUMN, static_cast<unsigned long>(p)) - column;
            break;
        }
    }
    // The insertion happens at the real line end, so the virtual columns before the caret must
    // first become real spaces.
    QByteArray text(virtualSpace, ' ');
    // A smart width is filled with spaces even when tabs are kept. Without one, a tab width of 4
    // gives 2 spaces at column 6 and 4 at column 8.
    if (width <= 0 && !has(eoTabsToSpaces))
        text += '\t';
    else
        text += QByteArray(width > 0 ? width : tabWidth - column % tabWidth, ' ');
    insertAtCaret(text);
    ed->SendScintilla(Sci::SCI_ENDUNDOACTION);
    return true;
}

bool TVexoEditorOptions::shiftTabKey()
{
    if (has(eoTabIndent) || ed->isReadOnly())
        return false;
    // Without block indenting Shift+Tab takes the blanks before the caret back to the previous
    // tab stop, and leaves any selection as it is.
    const long caret = ed->SendScintilla(Sci::SCI_GETCURRENTPOS);
    const long line = ed->SendScintilla(Sci::SCI_LINEFROMPOSITION, static_cast<unsigned long>(caret));
    const long start = ed->SendScintilla(Sci::SCI_POSITIONFROMLINE, static_cast<unsigned long>(line));
    const long column = ed->SendScintilla(Sci::SCI_GETCOLUMN, static_cast<unsigned long>(caret));
    const long tabWidth = std::max(1, ed->tabWidth());
    // Subtracting 1 first makes a caret already on a stop go back a full step: with width 4,
    // columns 5 to 8 lead to 4, and column 4 leads to 0.
    const long stop = column == 0 ? 0 : (column - 1) / tabWidth * tabWidth;
    long from = caret;
    // Ends at the line start, at a visible character, or at a blank that begins before the stop. A
    // tab reaching across the stop is therefore kept whole.
    while (from > start &&
           IsBlank(static_cast<int>(ed->SendScintilla(Sci::SCI_GETCHARAT, static_cast<unsigned long>(from - 1)))) &&
           ed->SendScintilla(Sci::SCI_GETCOLUMN, static_cast<unsigned long>(from - 1)) >= stop)
        --from;
    if (from < caret) {
        ed->SendScintilla(Sci::SCI_DELETERANGE, static_cast<unsigned long>(from), caret - from);
        ed->SendScintilla(Sci::SCI_GOTOPOS, static_cast<unsigned long>(from));
    }
    // The key counts as handled even if nothing was removed, so the component does not unindent
    // the line instead.
    return true;
}

// Takes back a whole indentation level when the caret stands right behind the indentation. In the
// other cases it returns false, and the component deletes as usual.
bool TVexoEditorOptions::backspaceKey()
{
    if (!has(eoSmartTabDelete) || ed->isReadOnly() || HasSelection(ed))
        return false;
    if (ed->SendScintilla(Sci::SCI_GETSELECTIONNCARETVIRTUALSPACE, 0UL) > 0)
        return false;
    const long caret = ed->SendScintilla(Sci::SCI_GETCURRENTPOS);
    const long line = ed->SendScintilla(Sci::SCI_LINEFROMPOSITION, static_cast<unsigned long>(caret));
    const long start = ed->SendScintilla(Sci::SCI_POSITIONFROMLINE, static_cast<unsigned long>(line));
    // Only at the end of a line's indentation.
    if (caret == start || caret != ed->SendScintilla(Sci::SCI_GETLINEINDENTPOSITION, static_cast<unsigned long>(line)))
        return false;
    // Measured in columns, not characters, so lines indented with tabs and with spaces can be
    // compared.
    const long indent = ed->SendScintilla(Sci::SCI_GETLINEINDENTATION, static_cast<unsigned long>(line));
    // Back to the indentation of the nearest line above that is indented less; none: column 0.
    long target = 0;
    // For a line indented by 8 below lines with 4, 8 and 12, the search passes 12 and 8 and stops
    // at 4.
    for (long above = line - 1; above >= 0; --above) {
        const long other = ed->SendScintilla(Sci::SCI_GETLINEINDENTATION, static_cast<unsigned long>(above));
        if (other < indent) {
            target = other;
            break;
        }
    }
    ed->SendScintilla(Sci::SCI_BEGINUNDOACTION);
    ed->SendScintilla(Sci::SCI_SETLINEINDENTATION, static_cast<unsigned long>(line), target);
    // The new indentation may consist of a different number of characters, so the caret position
    // is asked for again rather than computed from the old one.
    ed->SendScintilla(Sci::SCI_GOTOPOS,
                      static_cast<unsigned long>(ed->SendScintilla(Sci::SCI_GETLINEINDENTPOSITION, static_cast<unsigned long>(line))));
    ed->SendScintilla(Sci::SCI_CHOOSECARETX);
    ed->SendScintilla(Sci::SCI_ENDUNDOACTION);
    return true;
}
