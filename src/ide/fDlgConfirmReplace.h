// TConfirmReplaceDialog: asks whether one occurrence is to be replaced, placed near it.
#pragma once

#include <QDialog>
#include <QRect>
#include <QString>

class QLabel;
class QPushButton;

class TConfirmReplaceDialog : public QDialog {
    Q_OBJECT
public:
    // Dialog results; closing the window or Esc gives Cancel.
    enum TAnswer { mrCancel = 0, mrYes = 1, mrNo = 2, mrYesToAll = 3 };

    explicit TConfirmReplaceDialog(QWidget* parent = nullptr);

    // Sets the question for AReplaceText and places the window: above the occurrence's line
    // (Y1..Y2) when that lies in the lower third of AEditorRect, else below it; X kept inside the
    // rectangle.
    void PrepareShow(const QRect& AEditorRect, int X, int Y1, int Y2, const QString& AReplaceText);

    QLabel* imgQuestion = nullptr;
    QLabel* lblConfirmation = nullptr;
    QPushButton* btnReplace = nullptr;
    QPushButton* btnSkip = nullptr;
    QPushButton* btnCancel = nullptr;
    QPushButton* btnReplaceAll = nullptr;
};
