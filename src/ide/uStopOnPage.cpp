// TStopOnPage: the "Anhalten bei" page of a run session.
#include "uStopOnPage.h"

#include <bit>

#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QRegularExpression>
#include <QStatusBar>
#include <QTabWidget>

#include "uVexoCode.h"

// Turns the ticks in a list into the halt conditions of a run session and shows which event the
// run halted at. The constructor adds a row for each event except value changes, which get one row
// per watched variable through SetStopOn. A changed tick leads to changed(), which reads the whole
// list anew and hands it to the session. In the other direction the session calls the listener
// methods, which refresh the variable names and keep `hit`, the caption of the event halted at.
bool IsUserFunction(const vexo::TFunction* f);

namespace {
// The entry of a watched value keeps its name here.
constexpr int kNameRole = Qt::UserRole + 1;
}  // namespace

TStopOnPage::TStopOnPage(QListWidget* e, QComboBox* v, QPushButton* add, QTabWidget* p, QWidget* pg, QStatusBar* b,
                         vexo::TRunSession& s, QObject* parent)
    : QObject(parent), events(e), variable(v), pages(p), page(pg), bar(b), session(s)
{
    for (int i = 0; i < vexo::RunEventCount; ++i) {
        const auto event = static_cast<vexo::TRunEvent>(i);
        // A value change means nothing without a variable, so its rows are added later, by name.
        if (event == vexo::TRunEvent::valueChanged)
            continue;
        auto* item = new QListWidgetItem(QString::fromStdString(vexo::RunEventCaption(event, std::string())));
        item->setFlags(Qt::ItemIsEnabled | Qt::ItemIsSelectable | Qt::ItemIsUserCheckable);
        item->setCheckState(Qt::Unchecked);
        // The row carries its event number, so changed() and SetStopOn need not rely on row
        // positions or captions.
        item->setData(Qt::UserRole, i);
        events->addItem(item);
    }
    connect(events, &QListWidget::itemChanged, this, [this] { changed(); });
    connect(add, &QPushButton::clicked, this, [this] { addValue(); });
    // The combo box has to be editable, as it has no line edit otherwise.
    connect(variable->lineEdit(), &QLineEdit::returnPressed, this, [this] { addValue(); });
    session.Subscribe(this);
}

TStopOnPage::~TStopOnPage()
{
    // The session holds a pointer to this listener, which must not outlive the page.
    session.Unsubscribe(this);
}

void TStopOnPage::changed()
{
    // One bit per event, so event numbers must stay below the bit width of `unsigned`. Ticked rows
    // with the numbers 1 and 3 give binary 1010; with one watched variable the tab then shows (3).
    unsigned ticked = 0;
    std::vector<std::string> names;
    for (int i = 0; i < events->count(); ++i) {
        const QListWidgetItem* item = events->item(i);
        if (item->checkState() != Qt::Checked)
            continue;
        const int e = item->data(Qt::UserRole).toInt();
        if (e == static_cast<int>(vexo::TRunEvent::valueChanged))
            names.push_back(item->data(kNameRole).toString().toStdString());
        else
            ticked |= 1u << e;
    }
    // Goes through unticked events too, so that a removed tick also reaches the session. Value
    // changes are left out because SetWatched covers them.
    for (unsigned e = 0; e < static_cast<unsigned>(vexo::RunEventCount); ++e)
        if (static_cast<int>(e) != static_cast<int>(vexo::TRunEvent::valueChanged))
            session.SetHaltOn(static_cast<vexo::TRunEvent>(e), (ticked >> e) & 1u);
    // Counted before `names` is moved away in the next statement.
    const int count = static_cast<int>(std::popcount(ticked)) + static_cast<int>(names.size());
    session.SetWatched(std::move(names));
    pages->setTabText(pages->indexOf(page),
                      count == 0 ? QString("Anhalten bei") : QString("Anhalten bei (%1)").arg(count));
}

void TStopOnPage::SetStopOn(vexo::TRunEvent event, bool on, const QString& name)
{
    const int e = static_cast<int>(event);
    const bool value = event == vexo::TRunEvent::valueChanged;
    for (int i = 0; i < events->count(); ++i) {
        QListWidgetItem* item = events->item(i);
        // For a value change the name has to match as well, since all watched variables share one
        // event number.
        if (item->data(Qt::UserRole).toInt() == e && (!value || item->data(kNameRole).toString() == name)) {
            item->setCheckState(on ? Qt::Checked : Qt::Unchecked);
            return;
        }
    }
    // Only a watched variable can be missing from the list, and switching off one that is not
    // there needs no row.
    if (!value || !on || name.isEmpty())
        return;
    auto* item = new QListWidgetItem(QString::fromStdString(vexo::RunEventCaption(event, name.toStdString())));
    item->setFlags(Qt::ItemIsEnabled | Qt::ItemIsSelectable | Qt::ItemIsUserCheckable);
    item->setData(Qt::UserRole, e);
    item->setData(kNameRole, name);
    item->setCheckState(Qt::Checked);
    // While the list's signals are blocked, adding the row cannot set off changed(); the call at
    // the end hands the finished row over once.
    const bool blocked = events->blockSignals(true);
    events->addItem(item);
    events->blockSignals(blocked);
    events->setCurrentItem(item);
    changed();
}

void TStopOnPage::addValue()
{
    const QString name = variable->currentText().trimmed();
    // Checks only the form of the name, not whether the program declares it: "punkte2" passes,
    // "2punkte" brings the warning.
    static const QRegularExpression identifier("^[A-Za-z_][A-Za-z0-9_]*$");
    if (!identifier.match(name).hasMatch()) {
        if (Warn)
            Warn(name.isEmpty() ? QString::fromUtf8("Bitte wähle zuerst eine Variable aus.")
                                : QString::fromUtf8("„%1“ ist kein Variablenname.").arg(name));
        return;
    }
    SetStopOn(vexo::TRunEvent::valueChanged, true, name);
}

// Collects the declarations of the program and the parameters and declarations of its user
// functions. Without a program the list ends up empty.
void TStopOnPage::fillVariables()
{
    QStringList names;
    auto add = [&names](vexo::TCode& code) {
        for (int i = 0; i < code.Declarations().Count(); ++i)
            names << QString::fromStdString(code.Declarations().GetDeclaration(i)->Name());
    };
    // The list only reads the program's declarations; the session keeps it.
    if (auto* program = const_cast<vexo::TProgram*>(session.Program())) {
        add(*program);
        for (int i = 0; i < program->FunctionList().Count(); ++i)
            if (auto* f = program->FunctionList().GetItems(i); IsUserFunction(f)) {
                for (int p = 0; p < f->Parameter().Count(); ++p)
                    names << QString::fromStdString(f->Parameter().GetDeclaration(p)->Name());
                add(*f);
            }
    }
    names.removeAll(QString());
    // Compares case, unlike the sort after it: "Ball" and "ball" both stay and stand next to each
    // other.
    names.removeDuplicates();
    names.sort(Qt::CaseInsensitive);
    // Clearing the box would also lose what the learner is typing, so the text is kept and put
    // back.
    const QString typed = variable->currentText();
    variable->clear();
    variable->addItems(names);
    variable->setEditText(typed);
}

void TStopOnPage::ClearHit()
{
    hit.clear();
    showHit(QString());
}

QString TStopOnPage::HitMessage() const
{
    return hit.isEmpty() ? QString() : "Angehalten: " + hit;
}

// The event the program halted at has a panel of its own at the right of the status bar, shown only
// while it names one.
void TStopOnPage::showHit(const QString& text)
{
    auto* label = bar->findChild<QLabel*>("SBarEvent");
    if (!label) {
        // Nothing to show and nothing to hide: the label is created only with the first event.
        if (text.isEmpty())
            return;
        label = new QLabel;
        // The object name is how later calls find this label again instead of adding a second one.
        label->setObjectName("SBarEvent");
        label->setAccessibleName("Angehalten bei Ereignis");
        label->setFrameShape(QFrame::StyledPanel);
        bar->addPermanentWidget(label);
    }
    label->setText(text);
    label->setVisible(!text.isEmpty());
}

void TStopOnPage::Parsed(bool, const vexo::TMessageLines&, const vexo::TMessageLines&)
{
    // Runs whether or not the program parsed without errors, since the `ok` flag is not looked at.
    hit.clear();
    fillVariables();
}

void TStopOnPage::Paused(const vexo::THalt& halt)
{
    // A pause for another reason leaves `hit` alone, so an event named before is shown again.
    if (halt.reason == vexo::THaltReason::event)
        hit = QString::fromStdString(halt.caption);
    // The game event the program halted at, named until it goes on (a step back does not).
    if (hit.isEmpty() || session.State() != vexo::TRunState::paused)
        return;
    showHit(HitMessage());
    // Its page comes to the front with the event chosen, as a breakpoint's does.
    const QList<QListWidgetItem*> found = events->findItems(hit, Qt::MatchExactly);
    // The row is found by its caption; when none matches, the current row stays as it is.
    if (!found.isEmpty())
        events->setCurrentItem(found.first());
    pages->setCurrentWidget(page);
}

void TStopOnPage::Fault(const vexo::TRunFault&)
{
    hit.clear();
}

void TStopOnPage::Ended(const vexo::TRunEnd&)
{
    hit.clear();
}
