// TVexoCompletion: the editor's list of function names (Ctrl+Space) and the parameter hint that
// shows the call's parameters with the argument being typed in bold (Shift+Ctrl+Space, or a
// moment after an opening bracket).
#pragma once

#include <functional>
#include <string>
#include <vector>

#include <QList>
#include <QObject>
#include <QPointer>
#include <QString>
#include <QWidget>
#include <QStringList>

class QKeyEvent;
class QLabel;
class QListWidget;
class QTimer;
class QsciScintilla;

namespace vexo {
class TProgram;
}

// One function as the completion list offers it: the name (bold, and what is inserted) and the
// rest of its signature, such as "(int x, y): int".
struct TCompletionEntry {
    QString name;
    QString detail;
};

// The hint for the text left of the caret: the argument being typed (0-based) and, per function
// of that name, its parameters as "type name" entries ("<ohne Parameter>" for none). False when
// the text is inside no call of a function of the program.
bool ParamHintFor(vexo::TProgram& prog, const std::string& textLeftOfCaret, int& argIndex,
                  std::vector<std::vector<std::string>>& lines);

class TVexoCompletion : public QObject {
    Q_OBJECT
public:
    // Attaches to the editor; `parent` owns this object.
    TVexoCompletion(QsciScintilla* editor, QObject* parent);
    ~TVexoCompletion() override;

    // Where the functions come from, and whether a program runs (no hints then).
    std::function<vexo::TProgram*()> Program;
    std::function<bool()> Running;

    // ---- completion list ----
    void setEntries(const QList<TCompletionEntry>& list);
    const QList<TCompletionEntry>& entries() const { return items; }
    // The names, as they are inserted.
    QStringList InsertList() const;
    // Opens the list for the word left of the caret.
    void ShowCompletion();
    void HideCompletion();
    bool completionVisible() const;
    // The names the open list shows now, and the chosen one.
    QStringList shownNames() const;
    QString currentName() const;
    // Replaces the word at the caret by the chosen name and closes the list.
    void Complete();

    // ---- parameter hint ----
    // Opens (or refreshes) the hint for the caret; closes it when there is nothing to show.
    void ShowParams();
    void HideParams();
    bool paramsVisible() const;
    // What the hint shows: the emphasised argument, the entries of each line, the rich text.
    int paramIndex() const { return hintIndex; }
    QStringList paramLines() const;
    QString paramsText() const;
    // The delay between an opening bracket and the hint.
    static constexpr int TimerInterval = 1200;
    bool paramTimerActive() const;

protected:
    bool eventFilter(QObject* obj, QEvent* e) override;

private:
    bool handleKey(QKeyEvent* ke);
    void refilter();
    void caretMoved();
    // The caret's position on screen: left edge of `pos`, below its line.
    QPoint belowPosition(long pos) const;
    void placeBelow(QWidget* popup, long pos);
    // The parameter hint's execute step: false when no hint applies.
    bool ParamsExecute(int& index, std::vector<std::vector<std::string>>& lines);

    QPointer<QsciScintilla> ed;
    QPointer<QWidget> topWindow;
    QList<TCompletionEntry> items;
    QListWidget* list = nullptr;
    QLabel* hint = nullptr;
    QTimer* paramTimer = nullptr;
    // The open list: the line and column where the word being completed starts.
    int wordLine = -1;
    int wordStart = 0;
    int hintIndex = -1;
    // Set while a key is handed on to the editor from inside the filter.
    bool forwarding = false;
    std::vector<std::vector<std::string>> hintLines;
};
