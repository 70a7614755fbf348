// TTextReplaceDialog: the "Suchen und Ersetzen" dialog; the search dialog with a replacement text.
#pragma once

#include "fDlgSearchText.h"

class TTextReplaceDialog : public TTextSearchDialog {
    Q_OBJECT
public:
    explicit TTextReplaceDialog(QWidget* parent = nullptr);

    QString ReplaceText() const;
    void setReplaceText(const QString& value);
    QString ReplaceTextHistory() const;
    void setReplaceTextHistory(const QString& value);

    QLabel* Label2 = nullptr;
    QComboBox* cbReplaceText = nullptr;

protected:
    void done(int result) override;
};
