// Value labels, the board as text and the game's announcements for screen readers.
#include "uAccess.h"

#include <cmath>

#include <QAccessible>
#include <QAccessibleWidget>
#include <QKeyEvent>
#include <QLabel>
#include <QRegularExpression>
#include <QTextDocument>
#include <QWidget>

#include "uBoardText.h"
#include "uTimeline.h"

namespace {

// A label, read as one that shows a value once it has a name of its own ("Punkte", "40"); without
// one it is read by its text, as always. The interface is made when a label gets its first text,
// before it has a name, so it has to decide each time it is asked.
class TValueLabelAccessible : public QAccessibleWidget {
public:
    explicit TValueLabelAccessible(QLabel* l) : QAccessibleWidget(l, QAccessible::StaticText) {}
    QString text(QAccessible::Text t) const override
    {
        auto* l = static_cast<QLabel*>(widget());
        QString shown = l->text().trimmed();
        if (l->textFormat() == Qt::RichText || (l->textFormat() == Qt::AutoText && Qt::mightBeRichText(shown))) {
            QTextDocument doc;
            doc.setHtml(shown);
            shown = doc.toPlainText().trimmed();
        }
        const bool named = !l->accessibleName().isEmpty();
        switch (t) {
        case QAccessible::Name:
            return named ? l->accessibleName() : QString(shown).remove(QRegularExpression("&(?!&)"));
        case QAccessible::Description:
            return !l->accessibleDescription().isEmpty() ? l->accessibleDescription() : named ? shown : QString();
        case QAccessible::Value:
            return named ? shown : QString();
        default:
            return QAccessibleWidget::text(t);
        }
    }
    QAccessible::Role role() const override
    {
        return static_cast<QLabel*>(widget())->pixmap().isNull() ? QAccessible::StaticText : QAccessible::Graphic;
    }
    QList<QPair<QAccessibleInterface*, QAccessible::Relation>> relations(QAccessible::Relation match) const override
    {
        auto rels = QAccessibleWidget::relations(match);
        if (match & QAccessible::Labelled)
            if (QWidget* buddy = static_cast<QLabel*>(widget())->buddy())
                if (QAccessibleInterface* b = QAccessible::queryAccessibleInterface(buddy))
                    rels.append({b, QAccessible::Labelled});
        return rels;
    }
};

QAccessibleInterface* ValueLabelFactory(const QString& className, QObject* object)
{
    if (className != QLatin1String("QLabel") || !object || !object->isWidgetType())
        return nullptr;
    return new TValueLabelAccessible(static_cast<QLabel*>(object));
}

double Luminance(unsigned rgb)
{
    auto part = [](unsigned v) {
        const double c = v / 255.0;
        return c <= 0.04045 ? c / 12.92 : std::pow((c + 0.055) / 1.055, 2.4);
    };
    return 0.2126 * part((rgb >> 16) & 0xFF) + 0.7152 * part((rgb >> 8) & 0xFF) + 0.0722 * part(rgb & 0xFF);
}

}  // namespace

void InstallValueLabels()
{
    static bool installed = false;
    if (installed)
        return;
    installed = true;
    QAccessible::installFactory(ValueLabelFactory);
}

double ContrastRatio(unsigned rgbA, unsigned rgbB)
{
    const double a = Luminance(rgbA), b = Luminance(rgbB);
    return (std::max(a, b) + 0.05) / (std::min(a, b) + 0.05);
}

TGameSpeaker::TGameSpeaker(QWidget* b, QLabel* a, vexo::TRunSession& s)
    : QObject(b), board(b), announcer(a), session(s)
{
    setObjectName("GameSpeaker");
    session.Subscribe(this);
    board->installEventFilter(this);
    Refresh(true);
}

TGameSpeaker::~TGameSpeaker()
{
    session.Unsubscribe(this);
}

void TGameSpeaker::Refresh(bool now)
{
    // A screen reader that is handed a new text every few milliseconds reads nothing to its end.
    if (!now && sinceRefresh.isValid() && sinceRefresh.elapsed() < kRunningInterval)
        return;
    sinceRefresh.start();
    const QString text = QString::fromStdString(vexo::BoardText(session.Game(), session.GameValues()));
    if (board->accessibleDescription() != text)
        board->setAccessibleDescription(text);
}

void TGameSpeaker::Announce(const QString& text)
{
    lastAnnouncement = text;
    announcer->setText(text);
    // The announcer may show only the start of a long one.
    announcer->setToolTip(text);
    // Qt has no announcement of its own here: the announcer's description changes (it is what the
    // label shows) and an alert goes out with it, as a live region would.
    QAccessibleEvent changed(announcer, QAccessible::DescriptionChanged);
    QAccessible::updateAccessibility(&changed);
    QAccessibleEvent alert(announcer, QAccessible::Alert);
    QAccessible::updateAccessibility(&alert);
    if (OnSaid)
        OnSaid(text);
}

void TGameSpeaker::SayGameEvent(const QString& text)
{
    Announce(text);
    if (OnGameEvent)
        OnGameEvent(text);
}

void TGameSpeaker::SayRowUnderStone()
{
    Announce(QString::fromStdString(vexo::RowUnderStone(session.Game())));
}

bool TGameSpeaker::eventFilter(QObject* obj, QEvent* e)
{
    if (obj == board && e->type() == QEvent::KeyPress) {
        auto* ke = static_cast<QKeyEvent*>(e);
        if (ke->key() == Qt::Key_Space && !(ke->modifiers() & (Qt::ControlModifier | Qt::AltModifier))) {
            SayRowUnderStone();
            return true;
        }
    }
    return QObject::eventFilter(obj, e);
}

void TGameSpeaker::StateChanged(vexo::TRunState state)
{
    if (state == vexo::TRunState::idle)
        marksSeenUpTo = -1;
    Refresh(state != vexo::TRunState::running);
}

void TGameSpeaker::Stepped(long long, long long)
{
    if (marksPending)
        SayNewMarks();
    Refresh(session.State() != vexo::TRunState::running);
}

void TGameSpeaker::Moved(long long step)
{
    // Going back in the history is no new event; what comes after the step shown is new again.
    marksSeenUpTo = step;
    marksPending = false;
    Refresh(true);
}

void TGameSpeaker::Paused(const vexo::THalt&)
{
    if (marksPending)
        SayNewMarks();
    Refresh(true);
}

void TGameSpeaker::Ended(const vexo::TRunEnd&)
{
    if (marksPending)
        SayNewMarks();
    Refresh(true);
    const vexo::TGameValues v = session.GameValues();
    SayGameEvent(QString("Spiel zu Ende – Punkte %1, Reihen %2.").arg(v.points).arg(v.rows));
}

void TGameSpeaker::MarksChanged()
{
    // Said once the steps under way are done, so that a slice with several events is one sentence.
    marksPending = true;
}

void TGameSpeaker::SayNewMarks()
{
    marksPending = false;
    const vexo::TTimeline* t = session.History();
    if (!t)
        return;
    int rows = 0, landed = 0;
    long long last = marksSeenUpTo;
    for (auto it = t->Marks().upper_bound(marksSeenUpTo); it != t->Marks().end(); ++it) {
        if (it->second == vexo::TMarkKind::rowDeleted)
            ++rows;
        else if (it->second == vexo::TMarkKind::stoneLanded)
            ++landed;
        last = std::max(last, it->first);
    }
    marksSeenUpTo = last;
    QStringList parts;
    if (landed == 1)
        parts << "Stein gelandet";
    else if (landed > 1)
        parts << QString("%1 Steine gelandet").arg(landed);
    if (rows == 1)
        parts << QString::fromUtf8("Reihe gelöscht");
    else if (rows > 1)
        parts << QString::fromUtf8("%1 Reihen gelöscht").arg(rows);
    if (!parts.isEmpty())
        SayGameEvent(parts.join(", ") + ".");
}
