// The task check page beside the error list: checks the editor's program against the visible
// cases of a task file and shows each as passed or failed, with its points, hint and difference;
// of the hidden cases only how many there are.
#pragma once

#include <atomic>
#include <functional>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include <QWidget>

class QAction;
class QLabel;
class QMenu;
class QPlainTextEdit;
class QTabWidget;
class QTreeWidget;

namespace vexo {
struct TTask;
struct TSubmissionResult;
}  // namespace vexo

class TTaskPage : public QWidget {
    Q_OBJECT
public:
    // `codeLines` gives the editor's lines at the moment a check starts.
    explicit TTaskPage(std::function<std::vector<std::string>()> codeLines, QWidget* parent = nullptr);
    ~TTaskPage() override;

    // Asks for a task file and checks the editor's program against it.
    void ChooseAndCheck();
    // Checks the editor's program against `taskFile`; false when the file cannot be used (its
    // errors are shown on the page). The results arrive without blocking the window.
    bool Check(const QString& taskFile);
    bool IsChecking() const { return worker.joinable(); }

    // The program started in the child role; by default this program itself.
    void setRunner(const QString& exe) { runner = exe; }
    // Replaces the file dialog (tests); returns the chosen file or an empty text.
    std::function<QString()> OpenDialog;

    QTreeWidget* cases() const { return tvCases; }
    QPlainTextEdit* details() const { return memoDiff; }
    QLabel* title() const { return lTitle; }

signals:
    void checkStarted();
    void checkFinished();

private:
    void showResult(const std::shared_ptr<vexo::TSubmissionResult>& result);
    void showCase(int index);
    void finishWorker();
    bool loadVisibleCases(const QString& taskFile, const vexo::TTask& full);
    void addHiddenRow();
    QString caseCaption(int index) const;

    std::function<std::vector<std::string>()> codeLines;
    QString runner;
    QString lastFolder;
    QLabel* lTitle;
    QTreeWidget* tvCases;
    QPlainTextEdit* memoDiff;
    // The visible cases only, with their numbers in the task file; the hidden ones are counted.
    std::unique_ptr<vexo::TTask> task;
    std::vector<int> caseNumbers;
    int hiddenCases = 0;
    int hiddenPoints = 0;
    bool graded = false;
    std::shared_ptr<vexo::TSubmissionResult> result;
    std::thread worker;
    std::atomic<bool> cancel{false};
    QString sourceFile;
    // The copy of the task file without its hidden cases that the check runs.
    QString visibleTaskFile;
};

// Puts the page into `pages` right after `besides`, and "Aufgabe prüfen …" into `menu`.
TTaskPage* InstallTaskPage(QWidget* window, QTabWidget* pages, QWidget* besides, QMenu* menu,
                           std::function<std::vector<std::string>()> codeLines);
