// The editor's 27 behaviour options (names, German captions, default set, settings) and the object
// that gives a QsciScintilla each of them: mapped to the component where it has the switch, done
// here where it has not (paging, Home/End, smart tabs, trimming, the scroll hint, ...).
#pragma once

#include <array>
#include <bitset>
#include <functional>

#include <QObject>
#include <QPointer>

class QKeyEvent;
class QLabel;
class QMouseEvent;
class QScrollBar;
class QStyle;
class QsciScintilla;
class TIniFile;

// In the order the options window lists them.
enum TEditorOption {
    eoAltSetsColumnMode,
    eoAutoIndent,
    eoAutoSizeMaxScrollWidth,
    eoDisableScrollArrows,
    eoDragDropEditing,
    eoDropFiles,
    eoEnhanceHomeKey,
    eoEnhanceEndKey,
    eoGroupUndo,
    eoHalfPageScroll,
    eoHideShowScrollbars,
    eoKeepCaretX,
    eoNoCaret,
    eoNoSelection,
    eoRightMouseMovesCursor,
    eoScrollByOneLess,
    eoScrollHintFollows,
    eoScrollPastEof,
    eoScrollPastEol,
    eoShowScrollHint,
    eoShowSpecialChars,
    eoSmartTabDelete,
    eoSmartTabs,
    eoSpecialLineDefaultFg,
    eoTabIndent,
    eoTabsToSpaces,
    eoTrimTrailingSpaces,
};
constexpr int kEditorOptionCount = eoTrimTrailingSpaces + 1;

using TEditorOptions = std::bitset<kEditorOptionCount>;

struct TOptionInfo {
    const char* ident;    // the settings key
    const char* caption;  // the check box text (UTF-8)
};

// Indexed by TEditorOption.
extern const std::array<TOptionInfo, kEditorOptionCount> EditorOptionInfos;

// The settings section the options are kept in.
inline constexpr const char* kEditorSection = "editor";

// The set a fresh editor has and "Standard wiederherstellen" restores.
TEditorOptions DefaultEditorOptions();
// The options stored in the settings; keys that are missing or unreadable keep their default.
TEditorOptions ReadEditorOptions(const TIniFile& ini);
// Writes all keys, 1 or 0; false when the file could not be written.
bool WriteEditorOptions(TIniFile& ini, const TEditorOptions& options);

class TVexoEditorOptions : public QObject {
    Q_OBJECT
public:
    // Attaches itself to the editor (as its child) and gives it the default set.
    explicit TVexoEditorOptions(QsciScintilla* editor);
    ~TVexoEditorOptions() override;

    // The object attached to an editor, or none.
    static TVexoEditorOptions* Of(QsciScintilla* editor);

    QsciScintilla* Editor() const { return ed; }
    TEditorOptions Options() const { return opts; }
    bool has(TEditorOption o) const { return opts.test(o); }
    // Gives the editor the set (every option, changed or not) and repaints it.
    void setOptions(const TEditorOptions& options);
    // Told after every setOptions.
    std::function<void(const TEditorOptions&)> OnChanged;

    // Removes the blanks at the end of the line last edited, unless the caret is still on it and
    // `evenCaretLine` is false. Trimming is on only with eoTrimTrailingSpaces.
    void TrimEditedLine(bool evenCaretLine = false);

    // The hint that shows the top line while the scroll bar's thumb is dragged.
    QLabel* ScrollHint() const { return scrollHint; }
    // Its text for a 0-based top line.
    static QString ScrollHintText(int topLine);

protected:
    bool eventFilter(QObject* obj, QEvent* e) override;

private:
    void apply();
    // Keys whose behaviour is done here; true when the key was handled.
    bool handleKey(QKeyEvent* k);
    bool homeKey(bool extend);
    bool endKey(bool extend);
    bool pageKey(int direction, bool extend);
    bool tabKey();
    bool shiftTabKey();
    bool backspaceKey();
    // Mouse handling before the editor sees the event; true when the event was replaced or eaten.
    bool beforeMouse(QObject* viewport, QMouseEvent* m);
    bool dragEvent(QEvent* e);
    // Runs the event through the editor now, then looks at what it changed.
    void passThrough(QObject* obj, QEvent* e);
    void afterUserEvent();
    void moveCaret(long pos, long virtualSpace, bool extend);
    void insertAtCaret(const QByteArray& text);
    void trimLine(int line);
    void collapseSelection();
    void hideTextColorIndicators();
    void onModified(int position, int type, int length, int linesAdded);
    void onScroll(int value);

    QsciScintilla* ed;
    TEditorOptions opts;
    QStyle* arrowStyle = nullptr;
    std::array<QPointer<QScrollBar>, 2> bars;
    QLabel* scrollHint = nullptr;
    // A key or mouse event of the learner is being run through the editor.
    int inUserEvent = 0;
    bool resending = false;
    bool trimming = false;
    // Lines changed during the current user event (-1: none) and whether an undo or redo did it.
    int touchedFirst = -1, touchedLast = -1;
    bool touchedByUndo = false;
    // The line the learner changed last, followed through inserted and deleted lines; -1: none.
    int editedLine = -1;
    // Text colour indicators switched off while eoSpecialLineDefaultFg holds, with their style.
    std::array<int, 40> hiddenIndicatorStyle{};
};
