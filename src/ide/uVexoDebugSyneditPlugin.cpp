// The editor's debugger side: executable lines, the current line and breakpoints.
#include "uVexoDebugSyneditPlugin.h"

#include <QPalette>
#include <QTimer>
#include <QToolTip>
#include <Qsci/qsciscintilla.h>

namespace {
// Marker numbers: the gutter images take 0..4, line backgrounds are allocated from here.
constexpr int kFirstBackMarker = 10;
// Numbers 10 to 24 allow fifteen distinct background colours per editor.
constexpr int kLastBackMarker = 24;
// Indicators 8.. are free for containers.
constexpr int kFirstIndicator = 10;
// Numbers 10 to 20 allow eleven text colours and stay clear of 24, which TVexoHints uses for its
// underlines in the editor.
constexpr int kLastIndicator = 20;
constexpr int kImageMarkers = 5;
// (1 << 5) - 1 = 31 sets bits 0 to 4, one per gutter image. It serves as the margin's mask and
// picks the image bits out of a line's markers.
constexpr int kImageMask = (1 << kImageMarkers) - 1;
}  // namespace

TVexoDebugSyneditPlugin::TVexoDebugSyneditPlugin(QsciScintilla* editor) : QObject(editor), ed(editor)
{
    // With a mask of 0 the margin draws no markers until setImages has supplied pictures.
    ed->setMarginMarkerMask(0, 0);
    connect(ed, &QsciScintillaBase::SCN_MODIFIED, this,
            [this](int position, int type, const char*, int length, int linesAdded, int, int, int, int, int) {
                onModified(position, type, length, linesAdded);
            });
    connect(ed, &QsciScintilla::cursorPositionChanged, this, [this](int, int) { updateCaretLine(); });
}

TVexoDebugSyneditPlugin::~TVexoDebugSyneditPlugin() = default;

void TVexoDebugSyneditPlugin::setImages(const QList<QImage>& images)
{
    iImages = images;
    // Images beyond the fifth get no marker, since number 5 and up lie outside kImageMask.
    for (int i = 0; i < iImages.size() && i < kImageMarkers; ++i)
        ed->markerDefine(iImages[i], i);
    Repaint();
}

void TVexoDebugSyneditPlugin::setCurrentLine(int line)
{
    // Setting the same line again neither moves the caret nor repaints.
    if (line == iCurrentLine)
        return;
    iCurrentLine = line;
    if (AutoMakeVisible && line > 0) {
        int caretLine = 0, caretIndex = 0;
        ed->getCursorPosition(&caretLine, &caretIndex);
        if (caretLine != line - 1) {
            ed->setCursorPosition(line - 1, 0);
            ed->ensureLineVisible(line - 1);
        }
    }
    Repaint();
}

// Unlike setCurrentLine, this leaves the caret where it is and does not ask AutoMakeVisible.
void TVexoDebugSyneditPlugin::setFrameLine(int line)
{
    if (line == iFrameLine)
        return;
    iFrameLine = line;
    if (line > 0)
        ed->ensureLineVisible(line - 1);
    Repaint();
}

// The combined states are tested before the single ones. With the default indexes, a current line
// with a breakpoint gives 2, and an executable line with a breakpoint that is not current gives 3.
// Testing the single states first would hide the breakpoint.
int TVexoDebugSyneditPlugin::ImageIndex(int line) const
{
    const bool current = line == iCurrentLine;
    const bool executable = current || iExecutables.isIn(line);
    const bool breakpoint = iBreakpoints.isIn(line);
    if (current && breakpoint)
        return ImgCurrentBreakpoint;
    if (executable && breakpoint)
        return ImgExecutableBreakpoint;
    if (current)
        return ImgCurrentLine;
    if (executable)
        return ImgExecutable;
    if (breakpoint)
        return ImgBreakpoint;
    return -1;
}

// The current line wins over the frame line, and that over a breakpoint. If none applies, the
// three outputs keep what the caller put in, so the caller must initialise `special`.
void TVexoDebugSyneditPlugin::SpecialLineColors(int line, bool& special, QColor& fore, QColor& back) const
{
    if (line == iCurrentLine) {
        special = true;
        back = CurrentLineBackColor;
        fore = CurrentLineForeColor;
    } else if (line == iFrameLine) {
        special = true;
        back = FrameLineBackColor;
        fore = FrameLineForeColor;
    } else if (iBreakpoints.isIn(line)) {
        special = true;
        back = BreakpointBackColor;
        fore = BreakpointForeColor;
    }
    // The hook runs for ordinary lines too, so it can colour a line of its own choice or clear
    // `special` to suppress a colour.
    if (OnFormSpecialLineColor)
        OnFormSpecialLineColor(line, special, fore, back);
}

// Hands out one marker per distinct colour and remembers it: the first colour gets 10, the second
// 11, and a sixteenth gets -1. Numbers are not given back, so changing a colour property uses up
// another one.
int TVexoDebugSyneditPlugin::markerForBack(const QColor& c)
{
    auto it = backMarkers.find(c.rgb());
    if (it != backMarkers.end())
        return it->second;
    const int nr = kFirstBackMarker + static_cast<int>(backMarkers.size());
    if (nr > kLastBackMarker)
        return -1;
    ed->markerDefine(QsciScintilla::Background, nr);
    ed->setMarkerBackgroundColor(c, nr);
    backMarkers[c.rgb()] = nr;
    return nr;
}

// Works like markerForBack, but for text colours, from indicator 10; a twelfth colour gets -1 and
// Repaint then leaves the text as it is.
int TVexoDebugSyneditPlugin::indicatorForFore(const QColor& c)
{
    auto it = foreIndicators.find(c.rgb());
    if (it != foreIndicators.end())
        return it->second;
    const int nr = kFirstIndicator + static_cast<int>(foreIndicators.size());
    if (nr > kLastIndicator)
        return -1;
    ed->indicatorDefine(QsciScintilla::TextColorIndicator, nr);
    ed->setIndicatorForegroundColor(c, nr);
    foreIndicators[c.rgb()] = nr;
    return nr;
}

// Rebuilds the whole view from the line lists instead of updating single lines, so it can be
// called after a change of any size.
void TVexoDebugSyneditPlugin::Repaint()
{
    // The editor must not be altered from inside its own change notification. The work moves to
    // the event loop, and repaintPending merges several requests into one repaint.
    if (inNotification > 0) {
        if (!repaintPending) {
            repaintPending = true;
            QTimer::singleShot(0, this, [this] {
                repaintPending = false;
                Repaint();
            });
        }
        return;
    }
    // Only the image markers belong to the margin; the background markers, from 10 up, colour the
    // text line instead.
    ed->setMarginMarkerMask(0, iImages.isEmpty() ? 0 : kImageMask);
    ed->markerDeleteAll(-1);
    const int lineCount = ed->lines();
    const long docLength = ed->SendScintilla(QsciScintilla::SCI_GETLENGTH);
    // Clears only the indicators allocated here, so the hint underlines survive a repaint.
    for (const auto& [rgb, nr] : foreIndicators) {
        ed->SendScintilla(QsciScintilla::SCI_SETINDICATORCURRENT, nr);
        ed->SendScintilla(QsciScintilla::SCI_INDICATORCLEARRANGE, 0, docLength);
    }
    specialLines.clear();
    for (int line = 1; line <= lineCount; ++line) {
        const int img = iImages.isEmpty() ? -1 : ImageIndex(line);
        if (img >= 0 && img < kImageMarkers)
            ed->markerAdd(line - 1, img);
        bool special = false;
        QColor fore, back;
        SpecialLineColors(line, special, fore, back);
        if (!special)
            continue;
        specialLines.append(line);
        const int m = markerForBack(back);
        if (m >= 0)
            ed->markerAdd(line - 1, m);
        const int ind = indicatorForFore(fore);
        const long from = ed->SendScintilla(QsciScintilla::SCI_POSITIONFROMLINE, line - 1);
        const long to = ed->SendScintilla(QsciScintilla::SCI_GETLINEENDPOSITION, line - 1);
        // An empty line has from == to and gets only its background. The end position lies before
        // the line break, which therefore stays uncoloured.
        if (ind >= 0 && to > from) {
            ed->SendScintilla(QsciScintilla::SCI_SETINDICATORCURRENT, ind);
            ed->SendScintilla(QsciScintilla::SCI_INDICATORFILLRANGE, from, to - from);
        }
    }
    // Must follow the loop, because it looks the caret's line up in the specialLines just
    // collected.
    updateCaretLine();
    if (AfterRepaint)
        AfterRepaint();
}

void TVexoDebugSyneditPlugin::updateCaretLine()
{
    // The editor's active-line colour would hide a special line's background.
    int caretLine = 0, caretIndex = 0;
    ed->getCursorPosition(&caretLine, &caretIndex);
    ed->setCaretLineVisible(!specialLines.contains(caretLine + 1));
}

// Reads the markers back from the editor rather than computing them, so it tells what was really
// drawn, not what ImageIndex would give now.
int TVexoDebugSyneditPlugin::ShownImage(int line) const
{
    const unsigned mask = ed->markersAtLine(line - 1) & kImageMask;
    for (int i = 0; i < kImageMarkers; ++i)
        if (mask & (1u << i))
            return i;
    return -1;
}

// Finds the colours by looking up which allocated marker and indicator are set. `fore` comes from
// the line's first position and is left untouched where no indicator lies, as on an empty line.
bool TVexoDebugSyneditPlugin::ShownColors(int line, QColor& fore, QColor& back) const
{
    const unsigned mask = ed->markersAtLine(line - 1);
    bool found = false;
    for (const auto& [rgb, nr] : backMarkers)
        if (mask & (1u << nr)) {
            back = QColor::fromRgb(rgb);
            found = true;
        }
    if (!found)
        return false;
    const long pos = ed->SendScintilla(QsciScintilla::SCI_POSITIONFROMLINE, line - 1);
    for (const auto& [rgb, nr] : foreIndicators)
        if (ed->SendScintilla(QsciScintilla::SCI_INDICATORVALUEAT, nr, pos))
            fore = QColor::fromRgb(rgb);
    return true;
}

void TVexoDebugSyneditPlugin::LinesInserted(int first, int count)
{
    // The lists shift before the callback runs, so a listener reads the new line numbers.
    iBreakpoints.Inc(first, count);
    iExecutables.Inc(first, count);
    if (BreakPointsChanged)
        BreakPointsChanged(this);
    Repaint();
}

void TVexoDebugSyneditPlugin::LinesDeleted(int first, int count)
{
    // Entries on deleted lines go with them, so no two can ever end on one line.
    iBreakpoints.DeleteLines(first, count);
    iExecutables.DeleteLines(first, count);
    if (BreakPointsChanged)
        BreakPointsChanged(this);
    Repaint();
}

// Turns the editor's text changes into line shifts. Changes of markers or indicators, such as
// Repaint causes, match none of the branches and so start no new repaint.
void TVexoDebugSyneditPlugin::onModified(int position, int type, int length, int linesAdded)
{
    // A counter, not a flag, because a notification can arrive while another is still being
    // handled.
    ++inNotification;
    if ((type & QsciScintilla::SC_MOD_INSERTTEXT) && linesAdded > 0) {
        int line = 0, index = 0;
        ed->lineIndexFromPosition(position, &line, &index);
        // Text inserted at a line start pushes that whole line down; elsewhere the line keeps its
        // head and the new lines begin below it.
        LinesInserted(index == 0 ? line + 1 : line + 2, linesAdded);
    } else if (type & QsciScintilla::SC_MOD_BEFOREDELETE) {
        int l1 = 0, i1 = 0, l2 = 0, i2 = 0;
        ed->lineIndexFromPosition(position, &l1, &i1);
        ed->lineIndexFromPosition(position + length, &l2, &i2);
        pendingDeleteCount = l2 - l1;
        // From a line start the deleted lines are the first ones of the range; from inside a line
        // the following lines are joined to it and disappear.
        pendingDeleteFirst = i1 == 0 ? l1 + 1 : l1 + 2;
    } else if ((type & QsciScintilla::SC_MOD_DELETETEXT) && linesAdded < 0) {
        if (pendingDeleteCount == -linesAdded)
            LinesDeleted(pendingDeleteFirst, pendingDeleteCount);
        else
            LinesDeleted(pendingDeleteFirst, -linesAdded);
        pendingDeleteCount = 0;
    }
    --inNotification;
}
