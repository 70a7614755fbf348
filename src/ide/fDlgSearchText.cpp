// TTextSearchDialog: the "Suchen" dialog with its options and the history of search texts.
#include "fDlgSearchText.h"

#include <QCheckBox>
#include <QComboBox>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QStringList>

#include "uFonts.h"

namespace {

// Builds the search dialog in code and exposes its options as getters and setters that read and
// write the controls directly, so the controls are the only state. The search history lives in the
// combo box list, newest first, and travels as one text with a line per entry. Accepting the
// dialog passes through done, which moves the current text to the top of that list. The replace
// dialog reuses the layout, through shiftControls, and the history functions.
QFont DialogFont()
{
    return DesignFont("MS Sans Serif", 11);
}

QGroupBox* MakeGroup(QWidget* parent, const char* name, const QString& caption, const QRect& r)
{
    auto* g = new QGroupBox(caption, parent);
    g->setObjectName(name);
    g->setGeometry(r);
    return g;
}

// Places an option by its row inside the group: row 2 starts at 17 + 2 * 19 = 55 and ends at 73,
// which fits the 80 pixel group. The group's geometry must be set before, as the item's width is
// taken from it.
template <class T>
T* MakeItem(QGroupBox* g, const char* name, const QString& caption, int row)
{
    auto* item = new T(caption, g);
    item->setObjectName(name);
    item->setGeometry(8, 17 + row * 19, g->width() - 12, 18);
    return item;
}

}  // namespace

TTextSearchDialog::TTextSearchDialog(QWidget* parent) : QDialog(parent, Qt::Tool)
{
    setObjectName("TextSearchDialog");
    setWindowTitle("Suchen");
    setFont(DialogFont());
    setFixedSize(332, 220);

    Label1 = new QLabel("&Suchen nach:", this);
    Label1->setObjectName("Label1");
    Label1->setGeometry(8, 10, 86, 16);
    cbSearchText = new QComboBox(this);
    cbSearchText->setObjectName("cbSearchText");
    cbSearchText->setEditable(true);
    cbSearchText->setInsertPolicy(QComboBox::NoInsert);
    cbSearchText->setGeometry(96, 6, 228, 22);
    Label1->setBuddy(cbSearchText);

    rgSearchDirection = MakeGroup(this, "rgSearchDirection", "Richtung", QRect(8, 38, 128, 80));
    rbForward = MakeItem<QRadioButton>(rgSearchDirection, "rbForward", "Vorwärts", 0);
    rbBackward = MakeItem<QRadioButton>(rgSearchDirection, "rbBackward", "Rückwärts", 1);

    gbSearchOptions = MakeGroup(this, "gbSearchOptions", "Optionen", QRect(144, 38, 180, 80));
    cbSearchCaseSensitive = MakeItem<QCheckBox>(gbSearchOptions, "cbSearchCaseSensitive", "Groß-/Kleinschreibung", 0);
    cbSearchWholeWords = MakeItem<QCheckBox>(gbSearchOptions, "cbSearchWholeWords", "Nur ganze Wörter", 1);
    cbRegularExpression = MakeItem<QCheckBox>(gbSearchOptions, "cbRegularExpression", "Regular expression", 2);

    rGroupBegin = MakeGroup(this, "rGroupBegin", "Beginn", QRect(8, 124, 128, 60));
    rbFromStart = MakeItem<QRadioButton>(rGroupBegin, "rbFromStart", "Textanfang", 0);
    rbFromCursor = MakeItem<QRadioButton>(rGroupBegin, "rbFromCursor", "Ab Cursor", 1);

    rGroupScope = MakeGroup(this, "rGroupScope", "Bereich", QRect(144, 124, 180, 60));
    rbWholeText = MakeItem<QRadioButton>(rGroupScope, "rbWholeText", "Gesamter Text", 0);
    rbSelection = MakeItem<QRadioButton>(rGroupScope, "rbSelection", "Markierter Text", 1);

    // Radio buttons exclude each other within their parent, so every group needs a choice of its
    // own here; otherwise it would open with none selected.
    rbForward->setChecked(true);
    rbFromStart->setChecked(true);
    rbWholeText->setChecked(true);

    btnOK = new QPushButton("OK", this);
    btnOK->setObjectName("btnOK");
    btnOK->setGeometry(168, 190, 75, 23);
    btnOK->setDefault(true);
    btnCancel = new QPushButton("Abbrechen", this);
    btnCancel->setObjectName("btnCancel");
    btnCancel->setGeometry(249, 190, 75, 23);
    // Both accept and reject end in the virtual done, where the result decides whether the text is
    // remembered.
    connect(btnOK, &QPushButton::clicked, this, &QDialog::accept);
    connect(btnCancel, &QPushButton::clicked, this, &QDialog::reject);

    cbSearchText->setFocus();
}

// Moves everything below the search text and leaves the window size alone, so the caller must make
// room itself. A control added below that row has to join this list, or it stays behind in the
// replace dialog.
void TTextSearchDialog::shiftControls(int dy)
{
    for (QWidget* w : std::initializer_list<QWidget*>{rgSearchDirection, gbSearchOptions, rGroupBegin, rGroupScope,
                                                      btnOK, btnCancel})
        w->move(w->x(), w->y() + dy);
}

bool TTextSearchDialog::SearchBackwards() const { return rbBackward->isChecked(); }
// Checks the partner button instead of unchecking this one: an exclusive radio button cannot be
// cleared by setChecked(false) while it is the selected one.
void TTextSearchDialog::setSearchBackwards(bool value) { (value ? rbBackward : rbForward)->setChecked(true); }
bool TTextSearchDialog::SearchCaseSensitive() const { return cbSearchCaseSensitive->isChecked(); }
void TTextSearchDialog::setSearchCaseSensitive(bool value) { cbSearchCaseSensitive->setChecked(value); }
bool TTextSearchDialog::SearchFromCursor() const { return rbFromCursor->isChecked(); }
void TTextSearchDialog::setSearchFromCursor(bool value) { (value ? rbFromCursor : rbFromStart)->setChecked(true); }
bool TTextSearchDialog::SearchInSelectionOnly() const { return rbSelection->isChecked(); }
void TTextSearchDialog::setSearchInSelectionOnly(bool value) { (value ? rbSelection : rbWholeText)->setChecked(true); }
bool TTextSearchDialog::SearchWholeWords() const { return cbSearchWholeWords->isChecked(); }
void TTextSearchDialog::setSearchWholeWords(bool value) { cbSearchWholeWords->setChecked(value); }
bool TTextSearchDialog::SearchRegularExpression() const { return cbRegularExpression->isChecked(); }
void TTextSearchDialog::setSearchRegularExpression(bool value) { cbRegularExpression->setChecked(value); }
QString TTextSearchDialog::SearchText() const { return cbSearchText->currentText(); }
void TTextSearchDialog::setSearchText(const QString& value) { cbSearchText->setEditText(value); }
QString TTextSearchDialog::SearchTextHistory() const { return HistoryOf(cbSearchText); }
void TTextSearchDialog::setSearchTextHistory(const QString& value) { setHistoryOf(cbSearchText, value); }

// Returns at most the first ten entries, which are the newest; the list in the box may grow longer
// while the program runs.
QString TTextSearchDialog::HistoryOf(const QComboBox* box)
{
    QStringList items;
    for (int i = 0; i < box->count() && i < 10; ++i)
        items << box->itemText(i);
    return items.join("\r\n");
}

// Takes the text that HistoryOf returns, with either kind of line break.
void TTextSearchDialog::setHistoryOf(QComboBox* box, const QString& value)
{
    // Replacing the list must not change the text being edited.
    const QString text = box->currentText();
    box->clear();
    // A closing line break leaves an empty last piece, which is dropped: "a\r\nb\r\n" gives a and
    // b. An empty value splits into one empty piece and so leaves the list empty.
    QStringList lines = QString(value).replace("\r\n", "\n").split('\n');
    if (!lines.isEmpty() && lines.last().isEmpty())
        lines.removeLast();
    box->addItems(lines);
    box->setEditText(text);
}

// Puts the current text at the top of the list without duplicates; an empty text is not
// remembered.
void TTextSearchDialog::RememberText(QComboBox* box)
{
    const QString text = box->currentText();
    if (text.isEmpty())
        return;
    // MatchFixedString ignores case, so with foo and bar in the list, remembering Foo gives Foo
    // and bar.
    const int found = box->findText(text, Qt::MatchFixedString);
    if (found >= 0)
        box->removeItem(found);
    box->insertItem(0, text);
    // Removing the current item can change the edit field, so the text saved at the start is put
    // back.
    box->setEditText(text);
}

void TTextSearchDialog::done(int result)
{
    // After a cancel the history stays as it was.
    if (result == QDialog::Accepted)
        RememberText(cbSearchText);
    QDialog::done(result);
}
