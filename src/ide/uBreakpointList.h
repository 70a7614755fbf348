// TBreakpointList: the "Haltepunkte" page. It lists the editor's breakpoints, hands them to the run
// session, and shows the one the run halted at.
#pragma once

#include <functional>

#include <QObject>

#include "uRunSession.h"

class QListWidget;
class QTabWidget;
class QWidget;
class TVexoDebugSyneditPlugin;

class TBreakpointList : public QObject, private vexo::TRunListener {
public:
    // The breakpoints are those of the editor's gutter `gutter`; `page` is the page of `pages`
    // that holds `list`.
    TBreakpointList(QListWidget* list, QTabWidget* pages, QWidget* page, TVexoDebugSyneditPlugin* gutter,
                    vexo::TRunSession& session, QObject* parent = nullptr);
    ~TBreakpointList() override;

    // Lines are 1-based.
    void Add(int line);
    void Toggle(int line);
    // Removes the entry chosen in the list when the list has the focus, else the one on `line`.
    void RemoveChosenOr(int line);
    // The list and the session after the gutter's breakpoints changed; the page comes to the front
    // while there are any.
    void Refresh();
    // The session gets the gutter's breakpoints (the editor moves them with the text it changes).
    void HandToSession();
    // Shows the chosen entry's line.
    void ShowChosen();
    QListWidget* View() const { return list; }

    // Called with the 1-based line of an entry the learner activated.
    std::function<void(int line)> ShowLine;

private:
    void Paused(const vexo::THalt& halt) override;

    QListWidget* list;
    QTabWidget* pages;
    QWidget* page;
    TVexoDebugSyneditPlugin* gutter;
    vexo::TRunSession& session;
};
