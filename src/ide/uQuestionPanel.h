// TQuestionPanel: questions about the run's past in the window — where a value, a board cell, a
// score or a message came from, why a condition did (not) hold, and message points collected by a
// silent replay — with their answers as lists whose rows lead to their steps.
#pragma once

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include <QObject>
#include <QString>
#include <QStringList>

#include "uRunSession.h"

class QAction;
class QLabel;
class QMenu;
class QPlainTextEdit;
class QPushButton;
class QTimer;
class QToolButton;
class QTreeWidget;
class QTreeWidgetItem;
class QWidget;

// The questions' headers name a field after a Qt keyword: only their source includes them.
namespace vexo {
class TRunQueries;
class TMessagePoints;
struct TMessagePointHit;
enum class TScoreKind : std::uint8_t;
}  // namespace vexo

class TQuestionPanel : public QObject, private vexo::TRunListener {
    Q_OBJECT
public:
    TQuestionPanel(vexo::TRunSession& session, QObject* parent = nullptr);
    // One row of an answer: where it leads and what its statement read.
    struct TAnswer;
    ~TQuestionPanel() override;

    // The two pages: the answers ("Fragen") and the message points ("Meldepunkte").
    QWidget* AnswersPage() const { return answersPage; }
    QWidget* PointsPage() const { return pointsPage; }
    QTreeWidget* Answers() const { return lvAnswers; }
    QTreeWidget* Points() const { return lvPoints; }
    // What the answers page says it answers (or why it cannot).
    QString Heading() const;

    // ---- what the window supplies ----
    // Shows the run at `step` with `line` (0-based, -1: none) marked in the editor.
    std::function<void(long long step, int line)> GoTo;
    // Brings a page of the panel to the front.
    std::function<void(QWidget* page)> ShowPage;
    // The editor's caret line (0-based), for the questions asked by key.
    std::function<int()> CaretLine;
    // The text of a message point asked for a line (0-based); empty when cancelled.
    std::function<QString(int line)> AskExpression;
    // The column and row of a board cell; false when cancelled.
    std::function<bool(int& col, int& row)> AskCell;
    // Which of the session's messages a row of the message log shows (-1: none); unset, the rows
    // are counted back from the log's end.
    std::function<long long(int row)> MessageOfRow;
    // A variable's name ("name" or "funktion.name"); empty when cancelled.
    std::function<QString()> AskVariableName;

    // ---- the questions; each answers at the step the run stands on ----
    void AskOrigin(const QString& name);
    void AskCellOrigin(int col, int row);
    void AskScoreOrigin(vexo::TScoreKind kind);
    // The message at `index` of the session's messages.
    void AskMessageOrigin(std::size_t index);
    // The message of a line of the message log (0-based block, counted from the log's end).
    void AskMessageLine(const QPlainTextEdit* log, int block);
    void AskEvaluations(int line);
    // What the answer at `row` read ("name = value"), as "…und dieser?" offers it.
    QStringList ReadsOf(int row) const;
    // "…und dieser?": the chain of a value the answer at `row` read.
    void AskRead(int row, int read);
    // Goes to the step of the answer at `row`.
    void GoToAnswer(int row);
    // Adds a message point and starts collecting; false (and the reason shown) when refused.
    bool AddMessagePoint(int line, const QString& expression);
    void RemoveMessagePoint(int point);
    void ClearMessagePoints();
    // Goes to the step of a message point's hit (a row of the points list).
    void GoToHit(QTreeWidgetItem* item);
    // Collects for as long as it takes (for checks; the window collects on its timer).
    void FinishCollecting();
    // Whether message points are still being collected.
    bool Collecting() const;

    // "Warum nicht?" and "Meldepunkt hinzufügen …" on the caret's line, with their keys.
    QAction* WhyNotAction() const { return acWhyNot; }
    QAction* AddPointAction() const { return acAddPoint; }
    // The question menu of the answers page ("Frage").
    QMenu* QuestionMenu() const { return menuAsk; }

private:
    void Parsed(bool ok, const vexo::TMessageLines& errors, const vexo::TMessageLines& warnings) override;
    void StateChanged(vexo::TRunState state) override;
    void Paused(const vexo::THalt& halt) override;
    void Ended(const vexo::TRunEnd& end) override;

    // With `go` the run goes to the first row's step at once.
    void showAnswers(const QString& heading, std::vector<TAnswer> rows, bool go = false);
    // False with the reason shown when the run cannot be asked now.
    bool askable();
    // The step the questions are asked at: the one the run stands on.
    long long askStep() const;
    void refuse(const QString& why);
    QString sourceLine(int line) const;
    void showReadsMenu();
    void updateButtons();
    // Idle work: message points first, then the questions' preparation.
    void idleTick();
    void startIdle();
    // Message points: the points asked for are added again to a new run and collected anew when
    // the run went on.
    void recollect();
    void hit(const vexo::TMessagePointHit& h);
    void updatePointRows();

    vexo::TRunSession& session;
    std::unique_ptr<vexo::TRunQueries> queriesOwned;
    std::unique_ptr<vexo::TMessagePoints> pointsOwned;
    vexo::TRunQueries& queries;
    vexo::TMessagePoints& points;
    struct TPointEntry {
        int line;
        std::string expression;
        std::string refused;  // why it could not be added to the current run
    };
    std::vector<TPointEntry> pointEntries;
    // Which entry each point of `points` is.
    std::vector<int> pointOfEntry;
    long long collectedEnd = -1;
    std::uint64_t runNumber = 0, collectedRun = static_cast<std::uint64_t>(-1);
    bool preparing = false;
    std::unique_ptr<std::vector<TAnswer>> answersOwned;
    std::vector<TAnswer>& answers;

    QWidget* answersPage = nullptr;
    QWidget* pointsPage = nullptr;
    QLabel* lHeading = nullptr;
    QToolButton* btAsk = nullptr;
    QPushButton* btFollow = nullptr;
    QTreeWidget* lvAnswers = nullptr;
    QMenu* menuAsk = nullptr;
    QLabel* lPoints = nullptr;
    QPushButton* btRemovePoint = nullptr;
    QPushButton* btClearPoints = nullptr;
    QTreeWidget* lvPoints = nullptr;
    QTimer* idle = nullptr;
    QAction* acWhyNot = nullptr;
    QAction* acAddPoint = nullptr;
};
