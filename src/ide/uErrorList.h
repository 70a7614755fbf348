// TErrorList: the "Fehler" page, a view of what a run session's parse and run find wrong: the
// parser's errors and warnings, run-time errors and faults, each leading to its line.
#pragma once

#include <functional>
#include <utility>
#include <vector>

#include <QObject>
#include <QString>

#include "uRunSession.h"

class QListWidget;
class QTabWidget;
class QWidget;

class TErrorList : public QObject, private vexo::TRunListener {
public:
    // `page` is the page of `pages` that holds `list`.
    TErrorList(QListWidget* list, QTabWidget* pages, QWidget* page, vexo::TRunSession& session,
               QObject* parent = nullptr);
    ~TErrorList() override;

    // An entry that refers to an editor line (1-based; 0 for none) leads there on activation; the
    // page comes to the front and counts its entries.
    void Add(const QString& text, int line = 0);
    void Add(const std::vector<std::pair<QString, int>>& entries);
    // No entries, under the plain caption.
    void Clear();
    QListWidget* View() const { return list; }

    // Called with the 1-based line of an entry the learner activated.
    std::function<void(int line)> ShowLine;

private:
    void Parsed(bool ok, const vexo::TMessageLines& errors, const vexo::TMessageLines& warnings) override;
    void RunError(const vexo::TRunFault& error) override;
    void Fault(const vexo::TRunFault& fault) override;
    void add(const QString& text, int line);
    void shown();
    void activated();

    QListWidget* list;
    QTabWidget* pages;
    QWidget* page;
    vexo::TRunSession& session;
};
