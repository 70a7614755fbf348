// TfrmVexoIDE: the message log, the error list, the variable view and the breakpoint commands.
#include <QListWidget>
#include <QPlainTextEdit>
#include <QTabWidget>
#include <Qsci/qsciscintilla.h>

#include "fVexoIDE.h"
#include "uVexoCode.h"
#include "uVexoDebugSyneditPlugin.h"

void TfrmVexoIDE::AddMessage(const QString& text)
{
    MemoLog->appendPlainText(text);
    PctrlMsg->setCurrentWidget(tsMsg);
    PctrlMsg->setTabText(PctrlMsg->indexOf(tsMsg), QString("Meldungen (%1)").arg(MemoLog->blockCount()));
}

void TfrmVexoIDE::AddError(const QString& text)
{
    auto* item = new QListWidgetItem(text);
    item->setData(Qt::UserRole, 0);
    lBoxErrors->addItem(item);
    PctrlMsg->setCurrentWidget(tsErrors);
    PctrlMsg->setTabText(PctrlMsg->indexOf(tsErrors), QString("Fehler (%1)").arg(lBoxErrors->count()));
}

void TfrmVexoIDE::AddErrors(const std::vector<std::pair<QString, int>>& list)
{
    for (const auto& [text, line] : list) {
        auto* item = new QListWidgetItem(text);
        item->setData(Qt::UserRole, line);
        lBoxErrors->addItem(item);
    }
    PctrlMsg->setCurrentWidget(tsErrors);
    PctrlMsg->setTabText(PctrlMsg->indexOf(tsErrors), QString("Fehler (%1)").arg(lBoxErrors->count()));
}

void TfrmVexoIDE::SandboxMessage(const std::string& msg)
{
    AddMessage(QString::fromStdString(msg));
}

void TfrmVexoIDE::lBoxErrorsDblClick()
{
    const int i = lBoxErrors->currentRow();
    if (lBoxErrors->count() == 0 || i < 0 || i >= lBoxErrors->count())
        return;
    const int line = lBoxErrors->item(i)->data(Qt::UserRole).toInt();
    if (line <= 0)
        return;
    redMarkedLine = line;
    GotoLine(line);
    debugPlugin->Repaint();
}

void TfrmVexoIDE::RefreshVariables()
{
    lBoxCodeVarNames->setUpdatesEnabled(false);
    lBoxCodeVarValues->setUpdatesEnabled(false);
    QStringList names, values;
    if (myProgram) {
        auto addVars = [&](vexo::TVarList& vars) {
            for (int i = 0; i < vars.Count(); ++i) {
                const vexo::TVariable* v = vars.GetVariable(i);
                names << QString::fromStdString(v->Name());
                values << "= " + QString::fromStdString(v->Value());
            }
        };
        addVars(myProgram->VarList());
        vexo::TFunctionList& fl = myProgram->FunctionList();
        for (int i = 0; i < fl.Count(); ++i)
            addVars(fl.GetItems(i)->VarList());
        if (!IsRunning()) {
            names << "Return";
            values << "= " + QString::fromStdString(myProgram->Return());
        }
    }
    // Rows are reused in place so that the lists do not flicker or lose their scroll position.
    auto fill = [](QListWidget* lb, const QStringList& texts) {
        while (lb->count() > texts.size())
            delete lb->takeItem(lb->count() - 1);
        for (int i = 0; i < texts.size(); ++i) {
            if (i < lb->count()) {
                if (lb->item(i)->text() != texts[i])
                    lb->item(i)->setText(texts[i]);
            } else {
                lb->addItem(texts[i]);
            }
        }
    };
    fill(lBoxCodeVarNames, names);
    fill(lBoxCodeVarValues, values);
    lBoxCodeVarNames->setUpdatesEnabled(true);
    lBoxCodeVarValues->setUpdatesEnabled(true);
}

// ---- breakpoints ----

void TfrmVexoIDE::RefreshBreakpointList()
{
    vexo::TIdList& bps = debugPlugin->Breakpoints();
    while (lBoxBreaks->count() < bps.Count())
        lBoxBreaks->addItem(QString());
    while (lBoxBreaks->count() > bps.Count())
        delete lBoxBreaks->takeItem(lBoxBreaks->count() - 1);
    for (int i = 0; i < bps.Count(); ++i)
        lBoxBreaks->item(i)->setText(QString("Zeile %1").arg(bps[i]));
    const int page = PctrlMsg->indexOf(tsBreaks);
    if (bps.Count() == 0) {
        PctrlMsg->setTabText(page, "Haltepunkte");
    } else {
        PctrlMsg->setTabText(page, QString("Haltepunkte (%1)").arg(bps.Count()));
        PctrlMsg->setCurrentWidget(tsBreaks);
    }
    debugPlugin->Repaint();
}

void TfrmVexoIDE::AcAddBreakExecute()
{
    int line = 0, index = 0;
    MemoCode->getCursorPosition(&line, &index);
    debugPlugin->Breakpoints().Add(line + 1);
    RefreshBreakpointList();
}

void TfrmVexoIDE::AcRemoveBreakExecute()
{
    vexo::TIdList& bps = debugPlugin->Breakpoints();
    const int sel = lBoxBreaks->currentRow();
    // The focus may have moved to the menu or tool bar that runs this command; the list counts as
    // focused when it was the last focused control of the window.
    const bool listFocused = lBoxBreaks->hasFocus() || focusWidget() == lBoxBreaks;
    if (listFocused && sel >= 0 && sel < bps.Count()) {
        bps.Delete(sel);
    } else {
        int line = 0, index = 0;
        MemoCode->getCursorPosition(&line, &index);
        bps.Remove(line + 1);
    }
    RefreshBreakpointList();
}

void TfrmVexoIDE::MemoCodeGutterClick(int line)
{
    vexo::TIdList& bps = debugPlugin->Breakpoints();
    if (bps.isIn(line))
        bps.Remove(line);
    else
        bps.Add(line);
    RefreshBreakpointList();
}

void TfrmVexoIDE::lBoxBreaksDblClick()
{
    const int i = lBoxBreaks->currentRow();
    vexo::TIdList& bps = debugPlugin->Breakpoints();
    if (i < 0 || i >= bps.Count())
        return;
    const int line = bps[i];
    redMarkedLine = line;
    GotoLine(line);
    debugPlugin->Repaint();
}

void TfrmVexoIDE::GotoLine(int line)
{
    int caretLine = 0, index = 0;
    MemoCode->getCursorPosition(&caretLine, &index);
    if (line >= 1 && caretLine != line - 1) {
        MemoCode->setCursorPosition(line - 1, 0);
        MemoCode->ensureLineVisible(line - 1);
    }
}
