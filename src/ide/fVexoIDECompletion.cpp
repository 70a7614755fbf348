// TfrmVexoIDE: completion of function names, parameter hints and the help window.
#include <QAction>
#include <Qsci/qsciscintilla.h>

#include "fVexoHelp.h"
#include "fVexoIDE.h"
#include "uHelperForm.h"
#include "uVcTypes.h"
#include "uVexoCode.h"
#include "uVexoCompletion.h"
#include "uVexoSandbox.h"

void TfrmVexoIDE::setupCompletion()
{
    completion = new TVexoCompletion(MemoCode, this);
    completion->setObjectName("SynComp");
    completion->Program = [this] {
        vexo::TProgram* p = ParsedProgram();
        return p ? p : catalogue.get();
    };
    completion->Running = [this] { return IsRunning(); };
}

// One entry per function of the program, in its list order: "exit", the sandbox's built-ins,
// then the user functions the last parse read (also when it reported errors).
void TfrmVexoIDE::UpdateCompletionList()
{
    if (!completion)
        return;
    QList<TCompletionEntry> entries;
    vexo::TProgram* program = ParsedProgram();
    if (!program)
        program = catalogue.get();
    if (program) {
        vexo::TFunctionList& fl = program->FunctionList();
        for (int i = 0; i < fl.Count(); ++i) {
            const vexo::TFunction* f = fl.GetItems(i);
            const std::string_view type = vexo::TypeName(f->ReturnType());
            entries.append({QString::fromStdString(f->Name()),
                            QString::fromStdString(f->Parameter().Caption()) + ": " +
                                QString::fromUtf8(type.data(), static_cast<qsizetype>(type.size()))});
        }
    }
    completion->setEntries(entries);
}

void TfrmVexoIDE::setupHelp()
{
    // The help window is made on first use, when the sandbox exists; its pages keep what they
    // showed at that first opening.
    connect(AcHelp, &QAction::triggered, this, [this] {
        if (!help) {
            help = new TFrmVexoHelp(this);
            help->Load(*sandbox());
        }
        // On a keyword in the editor, the language guide opens at its section.
        QString word;
        if (MemoCode->hasFocus()) {
            int line = 0, index = 0;
            MemoCode->getCursorPosition(&line, &index);
            word = MemoCode->wordAtLineIndex(line, index);
        }
        ShowOrRestore(help);
        help->activateWindow();
        if (!word.isEmpty())
            help->ShowSection(word);
    });
}
