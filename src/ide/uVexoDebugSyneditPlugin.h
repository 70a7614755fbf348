// The editor's debugger side: executable lines, the current line and breakpoints, shown as gutter
// images and line colours, and kept in step with the learner's edits.
#pragma once

#include <functional>
#include <map>

#include <QColor>
#include <QImage>
#include <QList>
#include <QObject>

#include "uIdList.h"

class QsciScintilla;

class TVexoDebugSyneditPlugin : public QObject {
    Q_OBJECT
public:
    // The hook that may override a line's colours after the plug-in has coloured it.
    using TSpecialLineColorEvent = std::function<void(int line, bool& special, QColor& fore, QColor& back)>;

    explicit TVexoDebugSyneditPlugin(QsciScintilla* editor);
    ~TVexoDebugSyneditPlugin() override;

    QsciScintilla* Editor() const { return ed; }

    int CurrentLine() const { return iCurrentLine; }
    void setCurrentLine(int line);
    // The line a caller's frame stands on, shown apart from the current line; -1 for none.
    int FrameLine() const { return iFrameLine; }
    void setFrameLine(int line);
    vexo::TIdList& Breakpoints() { return iBreakpoints; }
    vexo::TIdList& Executables() { return iExecutables; }

    // Gutter images in the order of the image indexes; none: no images drawn.
    void setImages(const QList<QImage>& images);
    int ImgExecutable = 0;
    int ImgCurrentLine = 1;
    int ImgCurrentBreakpoint = 2;
    int ImgExecutableBreakpoint = 3;
    int ImgBreakpoint = 4;

    QColor BreakpointForeColor = QColor(0, 0, 0);
    QColor BreakpointBackColor = QColor(0, 255, 255);
    QColor CurrentLineForeColor = QColor(255, 255, 255);
    QColor CurrentLineBackColor = QColor(0, 0, 255);
    QColor FrameLineForeColor = QColor(0, 0, 0);
    QColor FrameLineBackColor = QColor(255, 200, 110);
    bool AutoMakeVisible = true;

    // Fired after an edit shifted or dropped entries of the line lists.
    std::function<void(TVexoDebugSyneditPlugin*)> BreakPointsChanged;
    TSpecialLineColorEvent OnFormSpecialLineColor;
    // Fired after every repaint, which clears all markers: other marks of the gutter come back here.
    std::function<void()> AfterRepaint;

    // The image index of a 1-based line, -1 for none.
    int ImageIndex(int line) const;
    // The colours of a 1-based line: the plug-in's, then the form's hook.
    void SpecialLineColors(int line, bool& special, QColor& fore, QColor& back) const;

    // The editor's view of the state, brought up to date (gutter images and line colours).
    void Repaint();

    // The edit notifications, 1-based first line of the change.
    void LinesInserted(int first, int count);
    void LinesDeleted(int first, int count);

    // What the view currently shows for a 1-based line, for checks from outside.
    int ShownImage(int line) const;
    bool ShownColors(int line, QColor& fore, QColor& back) const;

private:
    void onModified(int position, int type, int length, int linesAdded);
    int markerForBack(const QColor& c);
    int indicatorForFore(const QColor& c);
    void updateCaretLine();

    QsciScintilla* ed;
    int iCurrentLine = -1;
    int iFrameLine = -1;
    vexo::TIdList iBreakpoints;
    vexo::TIdList iExecutables;
    QList<QImage> iImages;
    std::map<QRgb, int> backMarkers;
    std::map<QRgb, int> foreIndicators;
    // Repaints asked for while the editor reports a change wait until it is done.
    int inNotification = 0;
    bool repaintPending = false;
    // Deletion seen before it happens: the lines it removes.
    int pendingDeleteFirst = 0, pendingDeleteCount = 0;
    QList<int> specialLines;
};
