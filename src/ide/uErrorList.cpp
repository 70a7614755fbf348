// TErrorList: the "Fehler" page of a run session.
#include "uErrorList.h"

#include <QListWidget>
#include <QTabWidget>

namespace {
// Turns what a run session reports into list entries that carry an editor line, and leads an
// activated entry to that line through ShowLine. The object subscribes itself on construction and
// unsubscribes on destruction, so the session must outlive it. A parse empties the list first,
// while run-time errors and faults are appended. Fault lines count from 0 and are raised by one,
// so 4 is shown and stored as 5; parse messages pass their line on unchanged.
QString RunFaultText(const vexo::TRunFault& f)
{
    return QString("Fehler in Zeile %1: %2").arg(f.line + 1).arg(QString::fromStdString(f.text));
}
}  // namespace

TErrorList::TErrorList(QListWidget* l, QTabWidget* p, QWidget* pg, vexo::TRunSession& s, QObject* parent)
    : QObject(parent), list(l), pages(p), page(pg), session(s)
{
    // A double click or Enter on an entry leads to its line.
    connect(list, &QListWidget::itemActivated, this, [this] { activated(); });
    session.Subscribe(this);
}

TErrorList::~TErrorList()
{
    session.Unsubscribe(this);
}

void TErrorList::Parsed(bool ok, const vexo::TMessageLines& errors, const vexo::TMessageLines& warnings)
{
    Clear();
    auto toList = [](const vexo::TMessageLines& lines) {
        std::vector<std::pair<QString, int>> entries;
        for (const auto& m : lines)
            entries.emplace_back(QString::fromStdString(m.text), m.line);
        return entries;
    };
    // Errors count only after a failed parse, warnings after either result. A good parse without
    // warnings never calls Add, so the learner's current page stays in front.
    if (!ok)
        Add(toList(errors));
    if (!warnings.empty())
        Add(toList(warnings));
}

void TErrorList::RunError(const vexo::TRunFault& error)
{
    Add(RunFaultText(error), error.line + 1);
}

void TErrorList::Fault(const vexo::TRunFault& fault)
{
    Add(RunFaultText(fault), fault.line + 1);
}

void TErrorList::Add(const QString& text, int line)
{
    add(text, line);
    shown();
}

void TErrorList::Add(const std::vector<std::pair<QString, int>>& entries)
{
    for (const auto& [text, line] : entries)
        add(text, line);
    shown();
}

void TErrorList::Clear()
{
    pages->setTabText(pages->indexOf(page), "Fehler");
    list->clear();
}

void TErrorList::add(const QString& text, int line)
{
    auto* item = new QListWidgetItem(text);
    item->setData(Qt::UserRole, line);
    list->addItem(item);
}

void TErrorList::shown()
{
    pages->setCurrentWidget(page);
    pages->setTabText(pages->indexOf(page), QString("Fehler (%1)").arg(list->count()));
}

void TErrorList::activated()
{
    const int i = list->currentRow();
    if (i < 0 || i >= list->count())
        return;
    const int line = list->item(i)->data(Qt::UserRole).toInt();
    if (line > 0 && ShowLine)
        ShowLine(line);
}
