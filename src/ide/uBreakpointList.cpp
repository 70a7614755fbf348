// TBreakpointList: the "Haltepunkte" page of a run session.
#include "uBreakpointList.h"

#include <QListWidget>
#include <QTabWidget>

#include "uIdList.h"
#include "uVexoDebugSyneditPlugin.h"

TBreakpointList::TBreakpointList(QListWidget* l, QTabWidget* p, QWidget* pg, TVexoDebugSyneditPlugin* g,
                                 vexo::TRunSession& s, QObject* parent)
    : QObject(parent), list(l), pages(p), page(pg), gutter(g), session(s)
{
    // A double click or Enter on an entry leads to its line.
    connect(list, &QListWidget::itemActivated, this, [this] { ShowChosen(); });
    session.Subscribe(this);
}

TBreakpointList::~TBreakpointList()
{
    session.Unsubscribe(this);
}

void TBreakpointList::Add(int line)
{
    gutter->Breakpoints().Add(line);
    Refresh();
}

void TBreakpointList::Toggle(int line)
{
    vexo::TIdList& bps = gutter->Breakpoints();
    if (bps.isIn(line))
        bps.Remove(line);
    else
        bps.Add(line);
    Refresh();
}

void TBreakpointList::RemoveChosenOr(int line)
{
    vexo::TIdList& bps = gutter->Breakpoints();
    const int chosen = list->currentRow();
    // The focus may have moved to the menu or tool bar that runs this command; the list counts as
    // focused when it was the last focused control of its window.
    const bool listFocused = list->hasFocus() || list->window()->focusWidget() == list;
    if (listFocused && chosen >= 0 && chosen < bps.Count())
        bps.Delete(chosen);
    else
        bps.Remove(line);
    Refresh();
}

void TBreakpointList::Refresh()
{
    vexo::TIdList& bps = gutter->Breakpoints();
    HandToSession();
    while (list->count() < bps.Count())
        list->addItem(QString());
    while (list->count() > bps.Count())
        delete list->takeItem(list->count() - 1);
    for (int i = 0; i < bps.Count(); ++i)
        list->item(i)->setText(QString("Zeile %1").arg(bps[i]));
    const int index = pages->indexOf(page);
    if (bps.Count() == 0) {
        pages->setTabText(index, "Haltepunkte");
    } else {
        pages->setTabText(index, QString("Haltepunkte (%1)").arg(bps.Count()));
        pages->setCurrentWidget(page);
    }
    gutter->Repaint();
}

void TBreakpointList::HandToSession()
{
    session.ClearBreakpoints();
    vexo::TIdList& bps = gutter->Breakpoints();
    for (int i = 0; i < bps.Count(); ++i)
        session.SetBreakpoint(bps[i] - 1, true);
}

void TBreakpointList::ShowChosen()
{
    const int i = list->currentRow();
    vexo::TIdList& bps = gutter->Breakpoints();
    if (i >= 0 && i < bps.Count() && ShowLine)
        ShowLine(bps[i]);
}

void TBreakpointList::Paused(const vexo::THalt& halt)
{
    // Lines the message log showed on the way here must not hide the page of the breakpoint.
    if (halt.reason != vexo::THaltReason::breakpoint)
        return;
    const int entry = gutter->Breakpoints().IndexOf(halt.line + 1);
    if (entry >= 0 && entry < list->count()) {
        list->setCurrentRow(entry);
        pages->setCurrentWidget(page);
    }
}
