// TfrmVexoIDE: the questions about the run's past, wired to the variable view, the editor and the
// message log.
#include "fVexoIDE.h"

#include <algorithm>

#include <QAction>
#include <QPushButton>
#include <QDialog>
#include <QDialogButtonBox>
#include <QFormLayout>
#include <QInputDialog>
#include <QMenu>
#include <QPlainTextEdit>
#include <QSpinBox>
#include <QTabWidget>
#include <QTreeWidget>
#include <Qsci/qsciscintilla.h>

#include "uHelperPageControl.h"
#include "uMessageLog.h"
#include "uQuestionPanel.h"
#include "uVarPanel.h"
#include "uVexoDebugSyneditPlugin.h"

// `col` and `row` carry the proposal in and the choice out; after Cancel they are unchanged. Both
// count from 0.
bool AskCellDialog(QWidget* parent, int width, int height, int& col, int& row)
{
    QDialog dlg(parent);
    dlg.setObjectName("dlgAskCell");
    dlg.setWindowTitle(QString::fromUtf8("Woher kommt eine Zelle des Spielfelds?"));
    auto* form = new QFormLayout(&dlg);
    // Made without a parent: addRow hands the spin boxes and the button box to the dialog, which
    // deletes them when it leaves scope.
    auto* sbCol = new QSpinBox;
    sbCol->setObjectName("sbCellCol");
    // A width of 10 allows 0 to 9. A width of 0 would give an upper limit of -1, so it is raised
    // to 0; std::clamp on the next line also needs a lower limit that does not exceed the upper
    // one.
    sbCol->setRange(0, std::max(0, width - 1));
    // The proposal may stem from a larger field: column 12 at a width of 10 becomes 9.
    sbCol->setValue(std::clamp(col, 0, std::max(0, width - 1)));
    sbCol->setAccessibleName("Spalte");
    auto* sbRow = new QSpinBox;
    sbRow->setObjectName("sbCellRow");
    sbRow->setRange(0, std::max(0, height - 1));
    sbRow->setValue(std::clamp(row, 0, std::max(0, height - 1)));
    sbRow->setAccessibleName(QString::fromUtf8("Zeile (0 ist oben)"));
    form->addRow("&Spalte:", sbCol);
    form->addRow(QString::fromUtf8("&Zeile (0 ist oben):"), sbRow);
    auto* buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel);
    buttons->button(QDialogButtonBox::Cancel)->setText("Abbrechen");
    QObject::connect(buttons, &QDialogButtonBox::accepted, &dlg, &QDialog::accept);
    QObject::connect(buttons, &QDialogButtonBox::rejected, &dlg, &QDialog::reject);
    form->addRow(buttons);
    if (dlg.exec() != QDialog::Accepted)
        return false;
    col = sbCol->value();
    row = sbRow->value();
    return true;
}

// Gives the question panel its ways into the window as callbacks, then adds the entries that start
// questions. The session, the message pages, the program menu, the variable view and the log must
// exist by now, since they are used directly; the callbacks reach the other panels only when they
// are called.
void TfrmVexoIDE::setupQuestions()
{
    questions = new TQuestionPanel(*session, this);
    tsAsk = AddPage(PctrlMsg, "tsAsk", "Fragen", questions->AnswersPage(), 0);
    tsPoints = AddPage(PctrlMsg, "tsPoints", "Meldepunkte", questions->PointsPage(), 0);
    // Whatever is not the points page is shown as the answers page.
    questions->ShowPage = [this](QWidget* page) {
        PctrlMsg->setCurrentWidget(page == questions->PointsPage() ? tsPoints : tsAsk);
    };
    questions->GoTo = [this](long long step, int line) {
        // The step's state in every view; the statement the answer is about gets the second marker.
        // The log brings its page to the front when it shows another step; the answer stays in view.
        QWidget* page = PctrlMsg->currentWidget();
        // While the program runs, the step is left alone and only the marker moves. Otherwise the
        // step is held within the recorded history: step 500 with an end of 320 goes to 320.
        if (session->State() != vexo::TRunState::running)
            session->GoToStep(std::clamp(step, 0LL, session->HistoryEnd()));
        PctrlMsg->setCurrentWidget(page);
        // Comes after GoToStep because ShowRunState clears the frame line; set earlier, the marker
        // could be lost again. `line` counts from 0 and the marker from 1; a negative line leaves
        // the marker as it is.
        if (line >= 0) {
            debugPlugin->setFrameLine(line + 1);
            MemoCode->ensureLineVisible(line);
        }
    };
    questions->CaretLine = [this] {
        int line = 0, index = 0;
        MemoCode->getCursorPosition(&line, &index);
        return line;
    };
    questions->AskExpression = [this](int line) {
        bool ok = false;
        const QString text = QInputDialog::getText(
            this, QString::fromUtf8("Meldepunkt hinzufügen"),
            QString::fromUtf8("Ausdruck, dessen Wert jedes Mal erscheint, wenn Zeile %1 läuft:").arg(line + 1),
            QLineEdit::Normal, QString(), &ok);
        // Cancelling and entering only spaces both give an empty text, which stands for "no
        // message point".
        return ok ? text.trimmed() : QString();
    };
    questions->AskVariableName = [this] {
        bool ok = false;
        const QString text = QInputDialog::getText(this, QString::fromUtf8("Woher kommt dieser Wert?"),
                                                   QString::fromUtf8("Name der Variable (in einer Funktion: funktion.name):"),
                                                   QLineEdit::Normal, QString(), &ok);
        return ok ? text : QString();
    };
    // The field's size is read at each question, so the limits fit the game values of the moment.
    questions->AskCell = [this](int& col, int& row) {
        const vexo::TGameValues v = session->GameValues();
        return AskCellDialog(this, v.zWidth, v.zHeight, col, row);
    };
    // "Warum nicht?" and "Meldepunkt hinzufügen …" work on the caret's line by key, from the
    // program menu and the editor's context menu on the clicked line.
    menuProgram->addSeparator();
    menuProgram->addActions({questions->WhyNotAction(), questions->AddPointAction()});
    addActions({questions->WhyNotAction(), questions->AddPointAction()});

    // The variable view: "Woher kommt dieser Wert?" on a row, by context menu and Ctrl+W.
    auto* acOrigin = new QAction(QString::fromUtf8("Woher kommt dieser Wert?"), lBoxCodeVars);
    acOrigin->setObjectName("AcAskOrigin");
    acOrigin->setShortcut(Qt::CTRL | Qt::Key_W);
    // The key works only while the variable view has the focus. That lets the message log use
    // Ctrl+W for its own question without the two shortcuts clashing.
    acOrigin->setShortcutContext(Qt::WidgetShortcut);
    lBoxCodeVars->addAction(acOrigin);
    // Names the current row at the moment of the call. With no current item, or one that is not at
    // the top level, the index passed on is -1.
    const auto rowName = [this] {
        return varPanel->QuestionName(lBoxCodeVars->indexOfTopLevelItem(lBoxCodeVars->currentItem()));
    };
    // `rowName` is copied into the lambda, since the local variable is gone by the time the action
    // fires.
    connect(acOrigin, &QAction::triggered, this, [this, rowName] {
        const QString name = rowName();
        if (!name.isEmpty())
            questions->AskOrigin(name);
    });
    lBoxCodeVars->setContextMenuPolicy(Qt::CustomContextMenu);
    // The clicked row becomes the current one before its name is asked for, so menu and key share
    // one path. A click below the rows keeps the current row.
    connect(lBoxCodeVars, &QWidget::customContextMenuRequested, this, [this, acOrigin, rowName](const QPoint& p) {
        if (QTreeWidgetItem* item = lBoxCodeVars->itemAt(p))
            lBoxCodeVars->setCurrentItem(item);
        acOrigin->setEnabled(!rowName().isEmpty());
        QMenu menu;
        menu.addAction(acOrigin);
        menu.exec(lBoxCodeVars->viewport()->mapToGlobal(p));
        // The menu shows the very action that carries the shortcut. Left disabled after a row
        // without a name, it would ignore Ctrl+W on every later row; exec returns only once the
        // menu has closed.
        acOrigin->setEnabled(true);
    });

    // The message log: "Woher kommt diese Meldung?" on the line clicked (or the caret's); the log
    // knows which message each of its rows shows.
    questions->MessageOfRow = [this](int row) { return messageLog->MessageAt(row); };
    MemoLog->setContextMenuPolicy(Qt::CustomContextMenu);
    connect(MemoLog, &QWidget::customContextMenuRequested, this, [this](const QPoint& p) {
        QMenu* menu = MemoLog->createStandardContextMenu(p);
        // Taken at the click and copied into the lambda, so the question concerns the clicked line
        // wherever the caret stands.
        const int block = MemoLog->cursorForPosition(p).blockNumber();
        menu->addSeparator();
        QAction* ask = menu->addAction(QString::fromUtf8("Woher kommt diese Meldung?"));
        ask->setObjectName("AcAskMessage");
        connect(ask, &QAction::triggered, this, [this, block] { questions->AskMessageLine(MemoLog, block); });
        // The standard menu belongs to the caller, and popup returns while it is still open, so it
        // has to delete itself on closing.
        menu->setAttribute(Qt::WA_DeleteOnClose);
        menu->popup(MemoLog->viewport()->mapToGlobal(p));
    });
    // A separate action for the key, because the context menu's entry lives only as long as its
    // menu. This one reads the caret's line when it fires.
    auto* acMessage = new QAction(QString::fromUtf8("Woher kommt diese Meldung?"), MemoLog);
    acMessage->setObjectName("AcAskMessageKey");
    acMessage->setShortcut(Qt::CTRL | Qt::Key_W);
    acMessage->setShortcutContext(Qt::WidgetShortcut);
    MemoLog->addAction(acMessage);
    connect(acMessage, &QAction::triggered, this,
            [this] { questions->AskMessageLine(MemoLog, MemoLog->textCursor().blockNumber()); });
}

void TfrmVexoIDE::EditorContextMenu(const QPoint& p)
{
    const int clicked = MemoCode->lineAt(p);
    int line = clicked, index = 0;
    // A click below the last line hits no line; the caret's line takes its place. From here on
    // `line` counts from 0 and is copied into both entries.
    if (line < 0)
        MemoCode->getCursorPosition(&line, &index);
    auto* menu = new QMenu(this);
    menu->setObjectName("PopupEditor");
    menu->setAttribute(Qt::WA_DeleteOnClose);
    // The breakpoint entries are the same actions as in PopupBreaks; unlike the two added below,
    // they do not get the clicked line.
    menu->addActions(PopupBreaks->actions());
    menu->addSeparator();
    // The entries of the clicked line; the program menu's (with their keys) take the caret's.
    QAction* whyNot = menu->addAction(questions->WhyNotAction()->text());
    whyNot->setObjectName("AcWhyNotHere");
    whyNot->setShortcut(questions->WhyNotAction()->shortcut());
    connect(whyNot, &QAction::triggered, this, [this, line] { questions->AskEvaluations(line); });
    QAction* point = menu->addAction(questions->AddPointAction()->text());
    point->setObjectName("AcAddMessagePointHere");
    point->setShortcut(questions->AddPointAction()->shortcut());
    connect(point, &QAction::triggered, this, [this, line] {
        // If no callback is set for asking, the expression stays empty, as after Cancel, and no
        // point is added.
        const QString expr = questions->AskExpression ? questions->AskExpression(line) : QString();
        if (!expr.isEmpty())
            questions->AddMessagePoint(line, expr);
    });
    menu->popup(MemoCode->mapToGlobal(p));
}
