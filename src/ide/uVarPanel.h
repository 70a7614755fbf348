// TVarPanel: the variable view of a run session. Its variables by frame under a heading for each
// active call, the values the last steps changed marked, frames the learner folded, and once the run
// is over the values of its end with what the program returned.
#pragma once

#include <functional>
#include <vector>

#include <QObject>
#include <QSet>
#include <QString>

#include "uRunSession.h"
#include "uValueChanges.h"

class QTreeWidget;

class TVarPanel : public QObject, private vexo::TRunListener {
public:
    TVarPanel(QTreeWidget* view, vexo::TRunSession& session, QObject* parent = nullptr);
    ~TVarPanel() override;

    // How the calling line writes a call ("wertung(anzahl + 1)"), for a frame's heading.
    std::function<QString(int callLine, const QString& function)> CallText;
    // Marks the line a frame stands on (1-based) when its heading is chosen while paused.
    std::function<void(int line)> MarkFrameLine;

    // Shows what the session holds now (the window calls it at display rate while the run goes on).
    void Refresh();
    void Clear();
    // A variable's row scrolled into view and selected (the one the last step changed, where the
    // name stands in several frames).
    void ShowVariable(const QString& name);
    // The name a question about the variable of `row` asks for: "name" in the program,
    // "funktion.name" in a function's frame; empty for a heading or the program's return value.
    QString QuestionName(int row) const;
    // A heading at `row` marks its frame's line; `fold` folds or unfolds the frame.
    void HeadingClicked(int row, bool fold);

private:
    void Parsed(bool ok, const vexo::TMessageLines& errors, const vexo::TMessageLines& warnings) override;
    void Paused(const vexo::THalt& halt) override;
    void Ended(const vexo::TRunEnd& end) override;

    QTreeWidget* view;
    vexo::TRunSession& session;
    // Whether the parsed program has functions of its own: then the variables go by frame,
    // "Programm" and one heading per active call.
    bool grouped = false;
    vexo::TValueChanges valueChanges;
    // Frames the learner folded (by their place on the stack and function).
    QSet<QString> foldedFrames;
    // Kept so that a refresh does not allocate anew.
    std::vector<vexo::TVarView> varViews;
    std::vector<vexo::TFrameView> frameViews;
    std::vector<std::vector<bool>> changedMarks;
};
