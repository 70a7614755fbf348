// TTextReplaceDialog: the "Suchen und Ersetzen" dialog; the search dialog with a replacement text.
#include "fDlgReplaceText.h"

#include <QCheckBox>
#include <QComboBox>
#include <QLabel>
#include <QRadioButton>

// Extends the search dialog by a replacement text with its own history. The base constructor
// builds the controls; this one makes the window 23 pixels higher, puts the new row under the
// search text and moves the rest down by the same amount. The history functions are the base
// class's, applied to the second box.
TTextReplaceDialog::TTextReplaceDialog(QWidget* parent) : TTextSearchDialog(parent)
{
    setObjectName("TextReplaceDialog");
    setWindowTitle("Suchen und Ersetzen");
    setFixedSize(332, 243);

    Label2 = new QLabel("E&rsetzen mit:", this);
    Label2->setObjectName("Label2");
    Label2->setGeometry(8, 35, 86, 16);
    cbReplaceText = new QComboBox(this);
    cbReplaceText->setObjectName("cbReplaceText");
    cbReplaceText->setEditable(true);
    cbReplaceText->setInsertPolicy(QComboBox::NoInsert);
    cbReplaceText->setGeometry(96, 31, 228, 22);
    Label2->setBuddy(cbReplaceText);
    // Tab goes from the search text to the replacement before the options.
    setTabOrder(cbSearchText, cbReplaceText);
    // Runs after the base layout is complete: the groups go from 38 to 61, clear of the new box,
    // which ends at 53.
    shiftControls(23);

    rbForward->setText("&Vorwärts");
    rbBackward->setText("&Rückwärts");
    cbSearchWholeWords->setText("Ganze Wörter");
}

QString TTextReplaceDialog::ReplaceText() const { return cbReplaceText->currentText(); }
void TTextReplaceDialog::setReplaceText(const QString& value) { cbReplaceText->setEditText(value); }
QString TTextReplaceDialog::ReplaceTextHistory() const { return HistoryOf(cbReplaceText); }
void TTextReplaceDialog::setReplaceTextHistory(const QString& value) { setHistoryOf(cbReplaceText, value); }

void TTextReplaceDialog::done(int result)
{
    // Both texts are remembered here, so the call below goes straight to QDialog and skips the
    // search dialog's own done.
    if (result == QDialog::Accepted) {
        RememberText(cbSearchText);
        RememberText(cbReplaceText);
    }
    QDialog::done(result);
}
