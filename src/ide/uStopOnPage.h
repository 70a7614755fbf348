// TStopOnPage: the "Anhalten bei" page. The game's events and the variables whose changes of value
// halt a run session, ticked by the learner and handed to the session; the event the run halted at
// is named in the status bar and chosen on the page until the run goes on.
#pragma once

#include <functional>

#include <QObject>
#include <QString>

#include "uRunSession.h"

class QComboBox;
class QListWidget;
class QPushButton;
class QStatusBar;
class QTabWidget;
class QWidget;

class TStopOnPage : public QObject, private vexo::TRunListener {
public:
    // `events` lists the events to tick, `variable` and `add` pick a variable to watch; `page` is
    // the page of `pages` that holds them; the status bar `bar` names the event halted at.
    TStopOnPage(QListWidget* events, QComboBox* variable, QPushButton* add, QTabWidget* pages, QWidget* page,
                QStatusBar* bar, vexo::TRunSession& session, QObject* parent = nullptr);
    ~TStopOnPage() override;

    // Ticks (or unticks) an event; a value change is added for `name` when missing.
    void SetStopOn(vexo::TRunEvent event, bool on, const QString& name = QString());
    // The run goes on: the event it halted at is no longer named.
    void ClearHit();
    // What the status bar says of the event the program halted at; empty when none.
    QString HitMessage() const;

    // Says why a name cannot be watched.
    std::function<void(const QString& text)> Warn;

private:
    void Parsed(bool ok, const vexo::TMessageLines& errors, const vexo::TMessageLines& warnings) override;
    void Paused(const vexo::THalt& halt) override;
    void Fault(const vexo::TRunFault& fault) override;
    void Ended(const vexo::TRunEnd& end) override;

    // The ticked entries go to the session.
    void changed();
    void addValue();
    // The names the parsed program declares, to pick from.
    void fillVariables();
    void showHit(const QString& text);

    QListWidget* events;
    QComboBox* variable;
    QTabWidget* pages;
    QWidget* page;
    QStatusBar* bar;
    vexo::TRunSession& session;
    // The event the status bar names since the program halted at it.
    QString hit;
};
