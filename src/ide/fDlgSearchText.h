// TTextSearchDialog: the "Suchen" dialog with its options and the history of search texts.
#pragma once

#include <QDialog>
#include <QString>

class QCheckBox;
class QComboBox;
class QGroupBox;
class QLabel;
class QPushButton;
class QRadioButton;

class TTextSearchDialog : public QDialog {
    Q_OBJECT
public:
    explicit TTextSearchDialog(QWidget* parent = nullptr);

    // Each property is a view of its control; a Boolean of a radio group is its item 1.
    bool SearchBackwards() const;
    void setSearchBackwards(bool value);
    bool SearchCaseSensitive() const;
    void setSearchCaseSensitive(bool value);
    bool SearchFromCursor() const;
    void setSearchFromCursor(bool value);
    bool SearchInSelectionOnly() const;
    void setSearchInSelectionOnly(bool value);
    bool SearchWholeWords() const;
    void setSearchWholeWords(bool value);
    bool SearchRegularExpression() const;
    void setSearchRegularExpression(bool value);
    QString SearchText() const;
    void setSearchText(const QString& value);
    // The first ten texts of the list, joined by CR LF; written as lines that replace the list.
    QString SearchTextHistory() const;
    void setSearchTextHistory(const QString& value);

    QLabel* Label1 = nullptr;
    QComboBox* cbSearchText = nullptr;
    QGroupBox* rgSearchDirection = nullptr;
    QRadioButton* rbForward = nullptr;
    QRadioButton* rbBackward = nullptr;
    QGroupBox* gbSearchOptions = nullptr;
    QCheckBox* cbSearchCaseSensitive = nullptr;
    QCheckBox* cbSearchWholeWords = nullptr;
    QCheckBox* cbRegularExpression = nullptr;
    QGroupBox* rGroupBegin = nullptr;
    QRadioButton* rbFromStart = nullptr;
    QRadioButton* rbFromCursor = nullptr;
    QGroupBox* rGroupScope = nullptr;
    QRadioButton* rbWholeText = nullptr;
    QRadioButton* rbSelection = nullptr;
    QPushButton* btnOK = nullptr;
    QPushButton* btnCancel = nullptr;

    // History upkeep of a combo box: its text goes to the top of its list, once (letter case
    // ignored when looking for it).
    static void RememberText(QComboBox* box);
    static QString HistoryOf(const QComboBox* box);
    static void setHistoryOf(QComboBox* box, const QString& value);

protected:
    // Closing with OK keeps the texts in the histories.
    void done(int result) override;
    // Moves every group box and the buttons down by dy (room for the replacement text).
    void shiftControls(int dy);
};
