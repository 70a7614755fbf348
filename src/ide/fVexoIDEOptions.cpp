// TfrmVexoIDE: the editor options window and the editor's stored options.
#include "fVexoIDE.h"

#include <QAction>
#include <Qsci/qsciscintilla.h>

#include "fVexoEditorOptions.h"
#include "uEditorOptions.h"
#include "uHelperForm.h"
#include "uIniFile.h"

void TfrmVexoIDE::setupEditorOptions()
{
    editorOptions = new TVexoEditorOptions(MemoCode);
    editorOptions->OnChanged = [this](const TEditorOptions& o) { dropFilesAllowed = o.test(eoDropFiles); };
    // The learner's last choice, kept in the settings; a fresh installation starts with the defaults.
    editorOptions->setOptions(ReadEditorOptions(TIniFile(SettingsFilePath())));
    connect(AcEditorOptions, &QAction::triggered, this, [this] {
        // Made on first use and kept, hidden between uses; it never blocks the main window.
        auto* form = findChild<TfrmVexoEditorOptions*>(QString(), Qt::FindDirectChildrenOnly);
        if (!form)
            form = new TfrmVexoEditorOptions(this);
        form->SetEditor(MemoCode);
        ShowOrRestore(form);
    });
}
