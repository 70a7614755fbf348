// TfrmVexoEditorOptions: the window that switches the editor's behaviour options and stores them.
#pragma once

#include <functional>
#include <map>

#include <QWidget>

#include "uEditorOptions.h"

class QAction;
class QCheckBox;
class QLabel;
class QPlainTextEdit;
class QPushButton;
class QScrollArea;
class QTabWidget;
class QsciScintilla;

class TfrmVexoEditorOptions : public QWidget {
    Q_OBJECT
public:
    // A tool window of `owner` (the main window), hidden until shown.
    explicit TfrmVexoEditorOptions(QWidget* owner);
    ~TfrmVexoEditorOptions() override;

    QsciScintilla* Editor() const { return iEditor; }
    // Takes the editor to configure and shows its current options.
    void SetEditor(QsciScintilla* editor);
    // Sets every check box from the set; nothing else changes.
    void Load(const TEditorOptions& options);
    // The set the check boxes show.
    TEditorOptions Checked() const;
    QCheckBox* Box(TEditorOption o) const;

    void BtOkClick();
    void BtDefaultClick();
    void BtCancelClick();
    void BtOkKeysClick();
    void BtOkAboutClick();
    void AcClose2Execute();
    void LinkLabelAbout1LinkClick(const QString& link);

    // How a failed write of the settings is reported; the default is a box that does not block.
    std::function<void(const QString& msg)> FaultBox;

protected:
    void showEvent(QShowEvent* e) override;

private:
    void FormCreate();

    QsciScintilla* iEditor = nullptr;
    // The check boxes by option; the window owns them.
    std::map<TEditorOption, QCheckBox*> Options;
    bool placed = false;

    QTabWidget* pctrl = nullptr;
    QWidget* tsOptions = nullptr;
    QWidget* tsHotkeys = nullptr;
    QWidget* tsAboutEditor = nullptr;
    QScrollArea* ScrollBoxOptions = nullptr;
    QWidget* PnBottom = nullptr;
    QPushButton* BtDefault = nullptr;
    QPushButton* BtOk = nullptr;
    QPushButton* BtCancel = nullptr;
    QPushButton* BtOkKeys = nullptr;
    QPushButton* BtOkAbout = nullptr;
    QPlainTextEdit* MemoAbout = nullptr;
    QLabel* LinkLabelAbout1 = nullptr;
    QLabel* LinkLabelAbout2 = nullptr;
    QAction* AcClose2 = nullptr;
};
