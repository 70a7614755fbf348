// The task check page: the chosen task's cases run on the editor's text in child processes, on a
// worker thread, so the window neither blocks nor flickers while they run.
#include "uTaskPage.h"

#include <QAction>
#include <QDir>
#include <QFileDialog>
#include <QHeaderView>
#include <QLabel>
#include <QMenu>
#include <QPlainTextEdit>
#include <QSplitter>
#include <QTabWidget>
#include <QTemporaryFile>
#include <QTreeWidget>
#include <QVBoxLayout>

#include "uClassCheck.h"
#include "uFonts.h"
#include "uIniFile.h"
#include "uTaskReport.h"
#include "uTextCodec.h"
#include "uWrapDelegate.h"

namespace {

// Checks the editor's text against the cases of a task file and shows a row per visible case, with
// the details of the chosen one beside it. Check loads the task, drops the hidden cases, fills the
// tree, writes the text to a temporary file and starts a worker thread. The worker touches no
// widget: it posts its result to the window's thread, where showResult joins it and fills in the
// rows. Row i of the tree is case i of `task`, and one row for all hidden cases may follow;
// showCase relies on that order.
QString q(const std::string& s) { return QString::fromStdString(s); }

QString countOf(int n, const char* one, const char* many)
{
    return q(vexo::CountOf(static_cast<std::size_t>(n), one, many));
}

}  // namespace

// `lines` is called at each check, so the text is the one in the editor at that moment. The runner
// is the program's own executable.
TTaskPage::TTaskPage(std::function<std::vector<std::string>()> lines, QWidget* parent)
    : QWidget(parent), codeLines(std::move(lines)), runner(q(vexo::OwnExecutable()))
{
    setObjectName("PnTask");
    auto* l = new QVBoxLayout(this);
    l->setContentsMargins(0, 0, 0, 0);
    l->setSpacing(2);
    lTitle = new QLabel("Noch keine Aufgabe geprüft: Programm → Aufgabe prüfen …");
    lTitle->setObjectName("LTaskTitle");
    lTitle->setAccessibleName("Aufgabe und Ergebnis");
    lTitle->setContentsMargins(4, 2, 4, 0);
    // Nothing a learner needs is cut on a small screen: long texts wrap.
    lTitle->setWordWrap(true);
    l->addWidget(lTitle);
    auto* split = new QSplitter(Qt::Horizontal);
    split->setObjectName("SplitterTask");
    tvCases = new QTreeWidget;
    tvCases->setObjectName("tvTaskCases");
    tvCases->setAccessibleName("Fälle der Aufgabe");
    tvCases->setHeaderLabels({"Fall", "Ergebnis"});
    tvCases->setRootIsDecorated(false);
    tvCases->setFrameShape(QFrame::NoFrame);
    tvCases->header()->setSectionResizeMode(0, QHeaderView::Stretch);
    tvCases->header()->setStretchLastSection(false);
    tvCases->header()->setSectionResizeMode(1, QHeaderView::ResizeToContents);
    // Long case names wrap rather than being cut.
    WrapItemTexts(tvCases);
    memoDiff = new QPlainTextEdit;
    memoDiff->setObjectName("MemoTaskDiff");
    memoDiff->setAccessibleName("Unterschied im gewählten Fall");
    memoDiff->setReadOnly(true);
    memoDiff->setFrameShape(QFrame::NoFrame);
    memoDiff->setLineWrapMode(QPlainTextEdit::WidgetWidth);
    memoDiff->setWordWrapMode(QTextOption::WrapAtWordBoundaryOrAnywhere);
    memoDiff->setFont(DesignFont("Lucida Console", 13));
    split->addWidget(tvCases);
    split->addWidget(memoDiff);
    // Wide enough for a case's name beside its result and points.
    split->setSizes({320, 400});
    split->setStretchFactor(1, 1);
    l->addWidget(split, 1);
    connect(tvCases, &QTreeWidget::currentItemChanged, this, [this](QTreeWidgetItem* item) {
        // Without a current row, as after clearing the tree, the index is -1 and showCase picks no
        // case.
        showCase(item ? tvCases->indexOfTopLevelItem(item) : -1);
    });
}

TTaskPage::~TTaskPage()
{
    // The worker uses this object and its `cancel` flag, so it has to end before the members go.
    // The files are removed only after the join, as the check may still be reading them.
    cancel = true;
    if (worker.joinable())
        worker.join();
    if (!sourceFile.isEmpty())
        QFile::remove(sourceFile);
    if (!visibleTaskFile.isEmpty())
        QFile::remove(visibleTaskFile);
}

// `index` counts visible cases, while the caption keeps the number from the task file: if the
// second of three cases is hidden, `caseNumbers` is {1, 3} and index 1 reads "Fall 3".
QString TTaskPage::caseCaption(int index) const
{
    return QString("Fall %1 \"%2\"")
        .arg(caseNumbers.at(static_cast<std::size_t>(index)))
        .arg(q(task->cases.at(static_cast<std::size_t>(index)).name));
}

// The page keeps and runs only the visible cases: a copy of the task file without the hidden ones
// goes to the child, so that nothing of them is run, judged or shown on the learner's side.
bool TTaskPage::loadVisibleCases(const QString& taskFile, const vexo::TTask& full)
{
    // The file of the check before goes first, so at most one such copy is remembered at a time.
    if (!visibleTaskFile.isEmpty()) {
        QFile::remove(visibleTaskFile);
        visibleTaskFile.clear();
    }
    caseNumbers.clear();
    for (std::size_t i = 0; i < full.cases.size(); ++i)
        if (!full.cases[i].hidden)
            caseNumbers.push_back(static_cast<int>(i) + 1);
    // With nothing to hide, the task is taken over as it is and no file is written.
    if (full.HiddenCount() == 0) {
        task = std::make_unique<vexo::TTask>(full);
        return true;
    }
    task = std::make_unique<vexo::TTask>();
    task->title = full.title;
    // Only hidden cases: this counts as success, and Check recognises it by the empty case list.
    if (caseNumbers.empty())
        return true;
    std::vector<std::string> lines;
    vexo::TTextEncoding enc = vexo::TTextEncoding::utf8;
    std::string why;
    if (!vexo::ReadTextFile(taskFile.toStdString(), lines, enc, why))
        return false;
    QByteArray bytes;
    for (const std::string& line : vexo::VisibleTaskLines(lines, full))
        bytes += QByteArray::fromStdString(line) + '\n';
    QTemporaryFile tmp(QDir::tempPath() + "/brixelbuilder-XXXXXX.aufgabe");
    // The file has to outlive this object; the next call or the destructor removes it.
    tmp.setAutoRemove(false);
    if (!tmp.open() || tmp.write(bytes) != bytes.size() || !tmp.flush()) {
        tmp.remove();
        return false;
    }
    // Remembered before loading, so the file is cleaned up even if LoadTask fails.
    visibleTaskFile = tmp.fileName();
    tmp.close();
    std::vector<vexo::TTaskError> errors;
    // The counts must agree, or `caseNumbers` would give cases the wrong numbers.
    return vexo::LoadTask(visibleTaskFile.toStdString(), *task, errors) && task->cases.size() == caseNumbers.size();
}

void TTaskPage::addHiddenRow()
{
    if (hiddenCases == 0)
        return;
    auto* item = new QTreeWidgetItem({countOf(hiddenCases, "versteckter Fall", "versteckte Fälle"), "prüft die Lehrkraft"});
    if (graded)
        item->setText(2, countOf(hiddenPoints, "Punkt", "Punkte"));
    item->setToolTip(0, "Was diese Fälle prüfen, zeigt erst die Lehrkraft.");
    // Has to be added after the visible rows: showCase knows this row by its index being equal to
    // the number of visible cases.
    tvCases->addTopLevelItem(item);
}

void TTaskPage::ChooseAndCheck()
{
    if (IsChecking())
        return;
    QString file;
    if (OpenDialog) {
        // When set, OpenDialog takes the place of the file dialog; an empty name from either means
        // cancelled.
        file = OpenDialog();
    } else {
        QString folder = lastFolder;
        if (folder.isEmpty())
            folder = QDir(ExamplesFolder() + "/aufgaben").exists() ? ExamplesFolder() + "/aufgaben" : ExamplesFolder();
        file = QFileDialog::getOpenFileName(window(), "Aufgabe prüfen", folder,
                                            "Aufgaben (*.aufgabe);;Alle Dateien (*)");
    }
    if (file.isEmpty())
        return;
    // Remembered before the check, so even a faulty task file sets the folder for the next dialog.
    lastFolder = QFileInfo(file).absolutePath();
    Check(file);
}

// True means that a check was started or that the task has only hidden cases; false means that
// there is nothing to wait for.
bool TTaskPage::Check(const QString& taskFile)
{
    if (IsChecking())
        return false;
    // The tree is cleared before the text pane: losing the current row can call showCase, which
    // still sees the old result and may write its read error into the pane.
    tvCases->clear();
    memoDiff->clear();
    result.reset();
    task.reset();
    caseNumbers.clear();
    hiddenCases = hiddenPoints = 0;
    vexo::TTask full;
    std::vector<vexo::TTaskError> errors;
    if (!vexo::LoadTask(taskFile.toStdString(), full, errors)) {
        lTitle->setText("Die Aufgabendatei hat Fehler:");
        QString text;
        for (const vexo::TTaskError& e : errors)
            text += q(e.Format()) + "\n";
        memoDiff->setPlainText(text);
        // Both signals are sent although nothing ran: InstallTaskPage brings the page to the front
        // on the first and enables the action again on the second.
        emit checkStarted();
        emit checkFinished();
        return false;
    }
    graded = full.Graded();
    for (const vexo::TTaskCase& c : full.cases)
        if (c.hidden) {
            // Hidden cases are only counted and their points added up here, which is all that
            // addHiddenRow and showCase use.
            ++hiddenCases;
            hiddenPoints += c.weight;
        }
    if (!loadVisibleCases(taskFile, full)) {
        // A failed load may have left a half-filled task behind.
        task.reset();
        lTitle->setText("Die Aufgabe ließ sich nicht zum Prüfen ablegen.");
        emit checkStarted();
        emit checkFinished();
        return false;
    }
    // setHeaderLabels can add columns but takes none away, so after a graded task the count has to
    // be set back from 3 to 2. Column 2 must also exist before its resize mode is set.
    tvCases->setColumnCount(graded ? 3 : 2);
    tvCases->setHeaderLabels(graded ? QStringList{"Fall", "Ergebnis", "Punkte"} : QStringList{"Fall", "Ergebnis"});
    if (graded)
        tvCases->header()->setSectionResizeMode(2, QHeaderView::ResizeToContents);
    for (std::size_t i = 0; i < task->cases.size(); ++i) {
        auto* item = new QTreeWidgetItem({caseCaption(static_cast<int>(i)), "wird geprüft …"});
        if (graded)
            item->setText(2, QString("von %1").arg(task->cases[i].weight));
        item->setToolTip(0, item->text(0));
        tvCases->addTopLevelItem(item);
    }
    addHiddenRow();
    // Nothing to run here: no worker starts, and choosing the first row shows the text about the
    // hidden cases.
    if (task->cases.empty()) {
        lTitle->setText(QString("Aufgabe: %1 – nur versteckte Fälle").arg(q(task->title)));
        if (tvCases->topLevelItemCount() > 0)
            tvCases->setCurrentItem(tvCases->topLevelItem(0));
        emit checkStarted();
        emit checkFinished();
        return true;
    }

    // The editor's text goes to a file of its own: the child reads it as it reads a submission.
    QTemporaryFile tmp(QDir::tempPath() + "/brixelbuilder-XXXXXX.vc");
    tmp.setAutoRemove(false);
    // Starts with the UTF-8 byte order mark.
    QByteArray bytes("\xEF\xBB\xBF");
    const std::vector<std::string> lines = codeLines();
    for (std::size_t i = 0; i < lines.size(); ++i) {
        // Line breaks go between lines only: the lines "a" and "b" become "a\nb", with none at the
        // end.
        if (i)
            bytes += '\n';
        bytes += QByteArray::fromStdString(lines[i]);
    }
    if (!tmp.open() || tmp.write(bytes) != bytes.size() || !tmp.flush()) {
        tmp.remove();
        lTitle->setText("Das Programm ließ sich nicht zum Prüfen ablegen: " + tmp.errorString());
        return false;
    }
    // The earlier file goes only once the new one is completely written.
    if (!sourceFile.isEmpty())
        QFile::remove(sourceFile);
    sourceFile = tmp.fileName();
    tmp.close();

    lTitle->setText(QString("Aufgabe: %1 – wird geprüft …").arg(q(task->title)));
    cancel = false;
    // The worker gets copies of its own, so it never reads `task` or other members the window's
    // thread may change.
    const vexo::TTask taskCopy = *task;
    const vexo::TSubmission submission{"Editor", sourceFile.toStdString()};
    const std::string exe = runner.toStdString();
    vexo::TCheckLimits limits;
    // Points at the member, so that setting it in the destructor reaches the running check.
    limits.cancel = &cancel;
    // The previous thread must have been joined by now, as assigning to a joinable std::thread
    // ends the program.
    worker = std::thread([this, taskCopy, submission, exe, limits] {
        auto r = std::make_shared<vexo::TSubmissionResult>(vexo::CheckSubmission(taskCopy, submission, exe, limits));
        // Queued to the page's thread, because widgets may only be touched there. The shared
        // pointer keeps the result alive until then.
        QMetaObject::invokeMethod(this, [this, r] { showResult(r); }, Qt::QueuedConnection);
    });
    emit checkStarted();
    return true;
}

void TTaskPage::finishWorker()
{
    if (worker.joinable())
        worker.join();
}

void TTaskPage::showResult(const std::shared_ptr<vexo::TSubmissionResult>& r)
{
    // The worker posted this call as its last step, so the join hardly waits.
    finishWorker();
    result = r;
    const int passed = r->Passed();
    const int total = static_cast<int>(task->cases.size());
    QString head = QString("Aufgabe: %1 – ").arg(q(task->title));
    if (graded)
        head += QString("%1 von %2 Punkten, ").arg(r->Points(*task)).arg(task->TotalPoints());
    lTitle->setText(head + QString("%1 von %2 Fällen bestanden").arg(passed).arg(total));
    for (int i = 0; i < total; ++i) {
        QTreeWidgetItem* item = tvCases->topLevelItem(i);
        const vexo::TTaskCase& c = task->cases[static_cast<std::size_t>(i)];
        // A case without a result counts as failed: with 5 cases and 3 results, the last two rows
        // read "nicht bestanden".
        const bool ok = i < static_cast<int>(r->cases.size()) && r->cases[static_cast<std::size_t>(i)].verdict.passed;
        item->setText(1, ok ? "bestanden" : "nicht bestanden");
        item->setForeground(1, ok ? QColor(0x1a, 0x7f, 0x37) : QColor(0xb4, 0x23, 0x18));
        // A case gives all its points or none: a weight of 3 shows "3 von 3" or "0 von 3".
        if (graded)
            item->setText(2, QString("%1 von %2").arg(ok ? c.weight : 0).arg(c.weight));
        if (!ok && !c.hint.empty())
            item->setToolTip(1, "Hinweis: " + q(c.hint));
    }
    // The first failed case is the one to look at.
    int first = 0;
    for (int i = 0; i < static_cast<int>(r->cases.size()); ++i)
        if (!r->cases[static_cast<std::size_t>(i)].verdict.passed) {
            first = i;
            break;
        }
    if (tvCases->topLevelItemCount() > 0)
        tvCases->setCurrentItem(tvCases->topLevelItem(first));
    // Called directly as well, because choosing a row that is already current sends no signal and
    // the pane would stay without the new result.
    showCase(first);
    emit checkFinished();
}

void TTaskPage::showCase(int index)
{
    if (task && index == static_cast<int>(task->cases.size()) && hiddenCases > 0) {
        const QString text = q(vexo::HiddenCasesDetail(hiddenCases, hiddenPoints, graded));
        memoDiff->setPlainText(text);
        return;
    }
    if (!task || !result || index < 0 || index >= static_cast<int>(result->cases.size())) {
        // If the submission could not be read, there may be no case results, so the read error is
        // shown instead. While a check is still running the pane is left as it is.
        if (result && !result->readError.empty())
            memoDiff->setPlainText(q(result->readError));
        return;
    }
    const vexo::TTaskCase& c = task->cases[static_cast<std::size_t>(index)];
    const vexo::TCaseResult& r = result->cases[static_cast<std::size_t>(index)];
    const QString text = q(vexo::CaseDetail(c, r, caseCaption(index).toStdString(), graded));
    memoDiff->setPlainText(text);
}

TTaskPage* InstallTaskPage(QWidget* window, QTabWidget* pages, QWidget* besides, QMenu* menu,
                           std::function<std::vector<std::string>()> codeLines)
{
    auto* page = new TTaskPage(std::move(codeLines));
    auto* holder = new QWidget;
    holder->setObjectName("tsTask");
    auto* l = new QVBoxLayout(holder);
    l->setContentsMargins(0, 0, 0, 0);
    l->addWidget(page);
    // Goes right after the tab of `besides`; if that is not among the pages, indexOf gives -1 and
    // the tab becomes the first. The tab widget takes ownership of the holder and the page inside
    // it.
    pages->insertTab(pages->indexOf(besides) + 1, holder, "Aufgabe");

    auto* a = new QAction("Au&fgabe prüfen …", window);
    a->setObjectName("AcCheckTask");
    a->setToolTip("Prüft das Programm mit den Fällen einer Aufgabendatei");
    a->setStatusTip("Prüft das Programm im Editor mit den Fällen einer Aufgabendatei (.aufgabe)");
    window->addAction(a);
    menu->addSeparator();
    menu->addAction(a);
    QObject::connect(a, &QAction::triggered, page, &TTaskPage::ChooseAndCheck);
    QObject::connect(page, &TTaskPage::checkStarted, pages, [pages, holder, a] {
        // Disabled until checkFinished, so the menu cannot ask for a second check during the
        // first.
        a->setEnabled(false);
        pages->setCurrentWidget(holder);
    });
    QObject::connect(page, &TTaskPage::checkFinished, a, [a] { a->setEnabled(true); });
    return page;
}
