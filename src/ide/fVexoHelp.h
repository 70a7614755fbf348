// TFrmVexoHelp: the help window with the sandbox's functions and environment values, the
// operators and the value types.
#pragma once

#include <QWidget>

class QAction;
class QPushButton;
class QTabWidget;
class QTextBrowser;
class QTextEdit;

namespace vexo {
class TVexoSandBox;
}

class TFrmVexoHelp : public QWidget {
    Q_OBJECT
public:
    // A window of its own, placed centred over `owner`, which owns it.
    explicit TFrmVexoHelp(QWidget* owner = nullptr);
    ~TFrmVexoHelp() override;

    // Fills both pages from what the sandbox registers; called once, right after creation.
    void Load(vexo::TVexoSandBox& sb);
    // Hides the window; it keeps its pages and scroll positions for the next opening.
    void AcClose1Execute();
    // The heading of the language guide that explains `word` (a keyword, type or operator
    // word); empty when the guide has no section for it.
    static QString SectionOf(const QString& word);
    // Makes the language page current with the section of `word` at its top; false, and
    // nothing changed, when there is no such section.
    bool ShowSection(const QString& word);

    QTabWidget* pctrl = nullptr;
    QWidget* tsFunctions = nullptr;
    QTextEdit* rvFunctions = nullptr;
    QWidget* tsSyntax = nullptr;
    QTextEdit* rvSyntax = nullptr;
    // The language guide, docs/VexoCode.md, built into the program.
    QWidget* tsLanguage = nullptr;
    QTextBrowser* rvLanguage = nullptr;
    QAction* AcClose1 = nullptr;
    QAction* AcClose2 = nullptr;
    QPushButton* BtClose = nullptr;

private:
    void LoadSyntax();
    void LoadFunctions(vexo::TVexoSandBox& sb);
    void LoadLanguage();
};
