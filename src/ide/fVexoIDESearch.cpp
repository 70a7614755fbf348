// TfrmVexoIDE: search and replace in the editor.
#include "fVexoIDE.h"

#include <QAction>
#include <Qsci/qsciscintilla.h>

#include "uVexoSearch.h"

void TfrmVexoIDE::setupSearch()
{
    search = new TVexoSearch(MemoCode, this, this);
    search->Changed = [this] { UpdateSearchActions(); };
    connect(AcFind, &QAction::triggered, this, [this] { search->ShowSearchDialog(false); });
    connect(AcFindReplace, &QAction::triggered, this, [this] {
        // A shortcut may still arrive between a state change and the next enabling.
        if (AcFindReplace->isEnabled())
            search->ShowSearchDialog(true);
    });
    connect(AcFindNext, &QAction::triggered, this, [this] { search->AcFindNextExecute(false); });
    connect(AcFindPrev, &QAction::triggered, this, [this] { search->AcFindNextExecute(true); });
    // Find next depends on the selection.
    connect(MemoCode, &QsciScintilla::selectionChanged, this, &TfrmVexoIDE::UpdateSearchActions);
    UpdateSearchActions();
}

void TfrmVexoIDE::UpdateSearchActions()
{
    if (!search)
        return;
    const bool findNext = search->FindNextEnabled();
    AcFindNext->setEnabled(findNext);
    AcFindPrev->setEnabled(findNext);
    AcFind->setEnabled(true);
    // No replacing in the text of a running or paused program.
    AcFindReplace->setEnabled(!MemoCode->isReadOnly() && !IsRunning());
}
