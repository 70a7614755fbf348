// TQuestionPanel: questions about the run's past and message points in the window.
// The questions' headers first: a field of theirs has the name of a Qt keyword macro.
#include "uMessagePoints.h"
#include "uRunQueries.h"

#include "uQuestionPanel.h"

#include <algorithm>

#include <QAction>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QLocale>
#include <QMenu>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTextBlock>
#include <QTimer>
#include <QToolButton>
#include <QTreeWidget>
#include <QVBoxLayout>

#include "uTile.h"

// The definition is in uMessageLog.cpp; this second declaration by hand has to keep the same
// signature, or the call in Text() no longer reaches it.
QString CutText(const std::string& text, std::size_t max);

namespace {
// How many links a chain follows back at most.
constexpr int kChainLinks = 20;
// How many evaluations of a condition "Warum nicht?" lists.
constexpr int kEvaluations = 20;
// Idle work per tick: a slice of the message points' replay, or of the questions' preparation.
constexpr int kIdleMs = 50;
// Passed to one points.Advance call. idleTick makes one such call per timer tick, so the window
// can handle input between slices; FinishCollecting repeats the calls without that gap.
constexpr long long kPointSlice = 100000;
constexpr long long kPrepareSlice = 200000;
// Hits listed per message point; the rest are counted.
constexpr int kShownHits = 2000;
// A limit in bytes, not characters. A value of 1500 bytes shows its first 1000 bytes, or slightly
// fewer so that no character is split, followed by its full length as added by CutText.
constexpr std::size_t kMaxValueBytes = 1000;
const QColor kPointColor(128, 0, 128);
// Data kept in column 0 of the trees' items. In lvPoints the line sits on points and hits alike,
// while kEntryRole, the index into pointEntries, is set on the top-level rows and not on hits.
constexpr int kStepRole = Qt::UserRole;
constexpr int kLineRole = Qt::UserRole + 1;
constexpr int kEntryRole = Qt::UserRole + 2;

// Groups digits in the German way whatever the system's locale: 1234567 becomes "1.234.567". The
// result is for display; jumps use the number kept beside it.
QString StepText(long long step)
{
    return QLocale(QLocale::German).toString(step);
}

QString Text(const std::string& s)
{
    return CutText(s, kMaxValueBytes);
}

// Gives "x = 3, y = 5" for two reads and an empty string for none, so AskEvaluations leaves out
// the ": " before it when nothing was read.
QString ReadsText(const std::vector<vexo::TReadValue>& reads)
{
    QStringList parts;
    for (const vexo::TReadValue& r : reads)
        parts << Text(r.var.name) + " = " + Text(r.value);
    return parts.join(", ");
}

// A kind without a case here would come out as an empty string, and both its menu entry and its
// heading would lack a name. A new kind needs its caption added here as well as its place in the
// menu's list.
QString ScoreCaption(vexo::TScoreKind kind)
{
    switch (kind) {
    case vexo::TScoreKind::points: return "Punkte";
    case vexo::TScoreKind::rows: return "Reihen";
    case vexo::TScoreKind::level: return "Level";
    }
    return QString();
}
}  // namespace

// One row of an answer. The step and line are what GoToAnswer jumps to, the strings are what the
// row shows, and the two may differ: line counts from 0 with -1 for none, lineText counts from 1,
// and AskEvaluations jumps one step before the step it shows. The reads are kept so that a
// follow-up question can start from this row.
struct TQuestionPanel::TAnswer {
    long long step = 0;  // the step to show
    int line = -1;
    QString stepText, lineText, statement, value;
    std::vector<vexo::TReadValue> reads;
};

namespace {
TQuestionPanel::TAnswer FromOrigin(const vexo::TOrigin& o);
TQuestionPanel::TAnswer FromStep(const vexo::TStepOrigin& s, const QString& value);
}  // namespace

// The plain members queries, points and answers are references into the objects held by the three
// Owned pointers. Members are initialised in the order the class declares them, so each owner has
// to be declared before its reference, whatever the order written here.
TQuestionPanel::TQuestionPanel(vexo::TRunSession& s, QObject* parent)
    : QObject(parent),
      session(s),
      queriesOwned(std::make_unique<vexo::TRunQueries>(s)),
      pointsOwned(std::make_unique<vexo::TMessagePoints>(s)),
      queries(*queriesOwned),
      points(*pointsOwned),
      answersOwned(std::make_unique<std::vector<TAnswer>>()),
      answers(*answersOwned)
{
    session.Subscribe(this);
    // Hits come in while the points are replayed, one call for each; hit() turns them into rows,
    // whereas the counts shown beside the points are read from points.HitCount.
    points.OnHit = [this](const vexo::TMessagePointHit& h) { hit(h); };

    // ---- "Fragen": what was asked, the answer's rows, the questions by key ----
    answersPage = new QWidget;
    auto* al = new QVBoxLayout(answersPage);
    al->setContentsMargins(0, 0, 0, 0);
    al->setSpacing(2);
    auto* top = new QWidget;
    auto* tl = new QHBoxLayout(top);
    tl->setContentsMargins(4, 2, 4, 0);
    lHeading = new QLabel(QString::fromUtf8(
        "Fragen an die Vergangenheit: Kontextmenü einer Variable, einer Zelle, einer Meldung oder einer Zeile."));
    lHeading->setObjectName("lQuestionHeading");
    lHeading->setWordWrap(true);
    lHeading->setTextInteractionFlags(Qt::TextSelectableByMouse);
    tl->addWidget(lHeading, 1);
    btFollow = new QPushButton(QString::fromUtf8("…und dieser?"));
    btFollow->setObjectName("btQuestionFollow");
    btFollow->setToolTip(QString::fromUtf8("Woher kommt ein Wert, den diese Anweisung gelesen hat?"));
    tl->addWidget(btFollow);
    btAsk = new QToolButton;
    btAsk->setObjectName("btQuestionAsk");
    btAsk->setText("Frage");
    btAsk->setPopupMode(QToolButton::InstantPopup);
    btAsk->setFocusPolicy(Qt::StrongFocus);
    tl->addWidget(btAsk);
    al->addWidget(top);
    lvAnswers = new QTreeWidget;
    lvAnswers->setObjectName("lvAnswers");
    lvAnswers->setColumnCount(4);
    lvAnswers->setHeaderLabels({"Schritt", "Zeile", "Anweisung", "Wert"});
    lvAnswers->setRootIsDecorated(false);
    lvAnswers->setUniformRowHeights(true);
    lvAnswers->setAllColumnsShowFocus(true);
    lvAnswers->setFrameShape(QFrame::NoFrame);
    lvAnswers->header()->setSectionResizeMode(QHeaderView::ResizeToContents);
    lvAnswers->setContextMenuPolicy(Qt::CustomContextMenu);
    al->addWidget(lvAnswers, 1);

    menuAsk = new QMenu(btAsk);
    menuAsk->addAction(QString::fromUtf8("Woher kommt der Wert einer Variable? …"), this, [this] {
        // The window supplies the input through a callback. An unset callback, an empty name or
        // one of blanks alone asks nothing and leaves the current answer standing.
        const QString name = AskVariableName ? AskVariableName() : QString();
        if (!name.trimmed().isEmpty())
            AskOrigin(name.trimmed());
    });
    menuAsk->addAction(QString::fromUtf8("Woher kommt eine Zelle des Spielfelds? …"), this, [this] {
        // AskCell fills in col and row through references and its result says whether to go on, so
        // the zeros set here are not asked about when it returns false.
        int col = 0, row = 0;
        if (AskCell && AskCell(col, row))
            AskCellOrigin(col, row);
    });
    for (vexo::TScoreKind kind : {vexo::TScoreKind::points, vexo::TScoreKind::rows, vexo::TScoreKind::level})
        menuAsk->addAction(QString::fromUtf8("Woher kommt der Wert von „%1“?").arg(ScoreCaption(kind)), this,
                           [this, kind] { AskScoreOrigin(kind); });
    menuAsk->addSeparator();
    acWhyNot = new QAction("&Warum nicht?", this);
    acWhyNot->setObjectName("AcWhyNot");
    acWhyNot->setToolTip(QString::fromUtf8("Die letzten Auswertungen der Bedingung dieser Zeile"));
    acWhyNot->setShortcut(Qt::CTRL | Qt::SHIFT | Qt::Key_W);
    connect(acWhyNot, &QAction::triggered, this, [this] {
        // Without a caret callback the line is -1, which AskEvaluations answers with its text
        // about a line without a condition; the action therefore needs no check of its own.
        const int line = CaretLine ? CaretLine() : -1;
        AskEvaluations(line);
    });
    acAddPoint = new QAction(QString::fromUtf8("&Meldepunkt hinzufügen …"), this);
    acAddPoint->setObjectName("AcAddMessagePoint");
    acAddPoint->setToolTip(QString::fromUtf8("Zeigt einen Ausdruck jedes Mal, wenn diese Zeile lief"));
    acAddPoint->setShortcut(Qt::CTRL | Qt::Key_M);
    connect(acAddPoint, &QAction::triggered, this, [this] {
        const int line = CaretLine ? CaretLine() : -1;
        // An empty expression, be it from an unset callback or from the window, ends the action
        // quietly. The line is not checked here, as AddMessagePoint refuses a negative one with a
        // message.
        const QString expr = AskExpression ? AskExpression(line) : QString();
        if (!expr.isEmpty())
            AddMessagePoint(line, expr);
    });
    menuAsk->addAction(acWhyNot);
    menuAsk->addAction(acAddPoint);
    btAsk->setMenu(menuAsk);

    // Activation covers the Enter key and what the platform counts as activating, the next
    // connection covers a plain click. One gesture may set off both; they then ask for the same
    // row. Merely moving the current row does not jump, it just updates the buttons.
    connect(lvAnswers, &QTreeWidget::itemActivated, this,
            [this](QTreeWidgetItem* item) { GoToAnswer(lvAnswers->indexOfTopLevelItem(item)); });
    connect(lvAnswers, &QTreeWidget::itemClicked, this,
            [this](QTreeWidgetItem* item) { GoToAnswer(lvAnswers->indexOfTopLevelItem(item)); });
    connect(lvAnswers, &QTreeWidget::currentItemChanged, this, [this] { updateButtons(); });
    connect(lvAnswers, &QWidget::customContextMenuRequested, this, [this] { showReadsMenu(); });
    connect(btFollow, &QPushButton::clicked, this, [this] { showReadsMenu(); });

    // ---- "Meldepunkte": each point with its hits, in step order ----
    pointsPage = new QWidget;
    auto* pl = new QVBoxLayout(pointsPage);
    pl->setContentsMargins(0, 0, 0, 0);
    pl->setSpacing(2);
    auto* ptop = new QWidget;
    auto* ptl = new QHBoxLayout(ptop);
    ptl->setContentsMargins(4, 2, 4, 0);
    lPoints = new QLabel(QString::fromUtf8(
        "Keine Meldepunkte. Im Kontextmenü einer Zeile: „Meldepunkt hinzufügen …“ (Strg+M)."));
    lPoints->setObjectName("lPoints");
    lPoints->setWordWrap(true);
    ptl->addWidget(lPoints, 1);
    btRemovePoint = new QPushButton("Entfernen");
    btRemovePoint->setObjectName("btRemovePoint");
    ptl->addWidget(btRemovePoint);
    btClearPoints = new QPushButton("Alle entfernen");
    btClearPoints->setObjectName("btClearPoints");
    ptl->addWidget(btClearPoints);
    pl->addWidget(ptop);
    lvPoints = new QTreeWidget;
    lvPoints->setObjectName("lvPoints");
    lvPoints->setColumnCount(2);
    lvPoints->setHeaderLabels({"Meldepunkt / Schritt", "Wert"});
    lvPoints->setUniformRowHeights(true);
    lvPoints->setAllColumnsShowFocus(true);
    lvPoints->setFrameShape(QFrame::NoFrame);
    lvPoints->header()->setSectionResizeMode(QHeaderView::ResizeToContents);
    pl->addWidget(lvPoints, 1);
    connect(lvPoints, &QTreeWidget::itemActivated, this, [this](QTreeWidgetItem* item) { GoToHit(item); });
    connect(lvPoints, &QTreeWidget::itemClicked, this, [this](QTreeWidgetItem* item) { GoToHit(item); });
    connect(lvPoints, &QTreeWidget::currentItemChanged, this, [this] { updateButtons(); });
    connect(btRemovePoint, &QPushButton::clicked, this, [this] {
        // The current row may be a hit. Climbing to the top-level row finds the point it belongs
        // to, since that is the row carrying kEntryRole; removing with a hit selected thus removes
        // the whole point.
        QTreeWidgetItem* item = lvPoints->currentItem();
        while (item && item->parent())
            item = item->parent();
        if (item)
            RemoveMessagePoint(item->data(0, kEntryRole).toInt());
    });
    connect(btClearPoints, &QPushButton::clicked, this, [this] { ClearMessagePoints(); });

    const QList<QPair<QWidget*, QString>> names = {
        {answersPage, "Fragen an die Vergangenheit"},
        {lHeading, "Frage und Antwort"},
        {lvAnswers, QString::fromUtf8("Antwort: Schritte, Zeilen, Anweisungen und Werte")},
        {btFollow, QString::fromUtf8("…und dieser? Woher kommt ein gelesener Wert")},
        {btAsk, "Frage stellen"},
        {pointsPage, "Meldepunkte"},
        {lPoints, "Stand der Meldepunkte"},
        {lvPoints, "Meldepunkte und ihre Werte"},
        {btRemovePoint, "Meldepunkt entfernen"},
        {btClearPoints, "Alle Meldepunkte entfernen"},
    };
    for (const auto& [widget, name] : names)
        widget->setAccessibleName(name);

    // A repeating timer that is set up but not started here. It starts when the run stands still
    // or a point is added or removed, and idleTick stops it once no work is left.
    idle = new QTimer(this);
    idle->setInterval(kIdleMs);
    connect(idle, &QTimer::timeout, this, [this] { idleTick(); });
    // Has to come after both pages are built, because it reads the two trees and sets the state of
    // buttons from both pages.
    updateButtons();
}

TQuestionPanel::~TQuestionPanel()
{
    // The session holds a pointer to this listener, so it must be told before the panel is gone.
    // It follows that the session has to outlive the panel.
    session.Unsubscribe(this);
}

QString TQuestionPanel::Heading() const
{
    return lHeading->text();
}

// ---- what the session reports ----

void TQuestionPanel::Parsed(bool, const vexo::TMessageLines&, const vexo::TMessageLines&)
{
    // A new run: the answers belong to the old one; the message points are asked of it again.
    ++runNumber;
    // Background work rests until Paused or Ended starts it again. The message points stay listed;
    // the raised runNumber no longer matches collectedRun, which makes recollect() ask them of the
    // new run at that time.
    idle->stop();
    answers.clear();
    lvAnswers->clear();
    lHeading->setText(QString::fromUtf8("Fragen an die Vergangenheit: angehalten oder am Ende des Laufs."));
    updateButtons();
}

// Replay and preparation work on a run that stands still. Nothing is lost by stopping: startIdle
// sets preparing again at the next halt, and recollect() notices if the history has grown.
void TQuestionPanel::StateChanged(vexo::TRunState state)
{
    if (state == vexo::TRunState::running)
        idle->stop();
}

void TQuestionPanel::Paused(const vexo::THalt&)
{
    startIdle();
}

void TQuestionPanel::Ended(const vexo::TRunEnd&)
{
    startIdle();
}

// Called at a halt and at the end of a run. Without a history, or with nothing to browse, there is
// nothing to replay, so neither the points nor the preparation are started.
void TQuestionPanel::startIdle()
{
    if (!session.History() || !session.Browsable())
        return;
    // Comes before the timer starts, so that the first tick already sees the points of the present
    // run and collects them before it prepares the questions.
    recollect();
    preparing = true;
    if (!idle->isActive())
        idle->start();
}

void TQuestionPanel::idleTick()
{
    // Checked again at each tick, because the state may have changed since the timer was started;
    // a slice must not be run against a program under way.
    if (session.State() == vexo::TRunState::running || !session.Browsable()) {
        idle->stop();
        return;
    }
    // Message points go first: while they are being collected a tick does one slice of them and
    // returns, so the questions' preparation waits until Collecting() turns false.
    if (Collecting()) {
        std::string why;
        const bool more = points.Advance(kPointSlice, why);
        if (!more && !why.empty())
            lPoints->setText(QString::fromStdString(why));
        updatePointRows();
        return;
    }
    // The order of the test matters: once preparing is false, Prepare is not called again. As long
    // as Prepare returns true the timer runs on; its first false ends the preparation and the idle
    // work.
    if (!preparing || !queries.Prepare(kPrepareSlice)) {
        preparing = false;
        idle->stop();
    }
}

// ---- answers ----

long long TQuestionPanel::askStep() const
{
    // At the end the run stands after the step that ended it, which the history does not hold.
    return std::min(session.Position(), session.HistoryEnd());
}

// The guard in front of the questions. It does not just return false but also puts the reason on
// the page, so a caller has nothing left to do but return.
bool TQuestionPanel::askable()
{
    if (session.State() == vexo::TRunState::running) {
        refuse(QString::fromUtf8("Fragen gehen, wenn das Programm angehalten oder beendet ist."));
        return false;
    }
    if (!session.Browsable()) {
        refuse(QString::fromUtf8("Es gibt noch keinen Lauf, nach dem sich fragen lässt."));
        return false;
    }
    return true;
}

// A refusal is an answer without rows: the old rows vanish, the reason becomes the heading, the
// follow button goes off and the page comes to the front.
void TQuestionPanel::refuse(const QString& why)
{
    showAnswers(why, {});
}

// Takes a line counted from 0. A line outside the source gives an empty string; a long one is cut
// like a value, then loses its surrounding blanks.
QString TQuestionPanel::sourceLine(int line) const
{
    const std::vector<std::string>& src = session.Source();
    if (line < 0 || line >= static_cast<int>(src.size()))
        return QString();
    return Text(src[static_cast<std::size_t>(line)]).trimmed();
}

namespace {
// Turns one link of a chain into a row. A line of 11 shows as "12", a negative one as blank. The
// value gets a suffix for how it was written: x = 5 passed to a function Foo reads "x = 5
// (Parameter beim Aufruf von Foo)".
TQuestionPanel::TAnswer FromOrigin(const vexo::TOrigin& o)
{
    TQuestionPanel::TAnswer a;
    a.step = o.step;
    a.line = o.line;
    a.stepText = StepText(o.step);
    a.lineText = o.line >= 0 ? QString::number(o.line + 1) : QString();
    a.statement = Text(o.statement);
    a.value = Text(o.var.name) + " = " + Text(o.value);
    switch (o.kind) {
    case vexo::TWriteKind::parameter:
        a.value += QString::fromUtf8(" (Parameter beim Aufruf von %1)").arg(Text(o.function));
        break;
    case vexo::TWriteKind::callStart:
        a.value += QString::fromUtf8(" (beim Aufruf von %1 angelegt)").arg(Text(o.function));
        break;
    case vexo::TWriteKind::refBack:
        a.value += QString::fromUtf8(" (ref-Parameter, zurück aus %1)").arg(Text(o.function));
        break;
    case vexo::TWriteKind::refBuiltin:
        a.value += QString::fromUtf8(" (ref-Argument von %1)").arg(Text(o.function));
        break;
    case vexo::TWriteKind::declared: a.value += QString::fromUtf8(" (ohne Wert angelegt)"); break;
    // A plain assignment needs no suffix, as the statement in the row already shows it.
    case vexo::TWriteKind::assigned: break;
    }
    a.reads = o.reads;
    return a;
}

// Used where the answer is a single step. The caller supplies the value's text because a score
// shows a change and a message its wording.
TQuestionPanel::TAnswer FromStep(const vexo::TStepOrigin& s, const QString& value)
{
    TQuestionPanel::TAnswer a;
    a.step = s.step;
    a.line = s.line;
    a.stepText = StepText(s.step);
    a.lineText = s.line >= 0 ? QString::number(s.line + 1) : QString();
    // Step 0 stands for the state before any statement ran, so there is no statement to show and a
    // fixed text takes its place.
    a.statement = s.step > 0 ? Text(s.statement) : QString::fromUtf8("(Beginn des Laufs)");
    a.value = value;
    a.reads = s.reads;
    return a;
}
}  // namespace

void TQuestionPanel::showAnswers(const QString& heading, std::vector<TAnswer> rows, bool go)
{
    // The list and the tree are kept in step: row n of lvAnswers is answers[n], and the jump, the
    // follow menu and the buttons rely on that. Sorting the tree or adding rows elsewhere would
    // break it.
    answers = std::move(rows);
    lHeading->setText(heading);
    lvAnswers->clear();
    for (const TAnswer& a : answers) {
        auto* item = new QTreeWidgetItem({a.stepText, a.lineText, a.statement, a.value});
        item->setData(0, kStepRole, a.step);
        item->setData(0, kLineRole, a.line);
        lvAnswers->addTopLevelItem(item);
    }
    // Makes the newest answer the current row, which enables the follow button if it has reads.
    // This alone does not move the run; the jump below depends on go.
    if (lvAnswers->topLevelItemCount() > 0)
        lvAnswers->setCurrentItem(lvAnswers->topLevelItem(0));
    // With no rows no current row is set above, so this call is what turns the follow button off
    // after a refusal.
    updateButtons();
    if (go)
        GoToAnswer(0);
    // After the jump: the message log brings its own page to the front when it shows the step.
    if (ShowPage)
        ShowPage(answersPage);
}

void TQuestionPanel::AskOrigin(const QString& name)
{
    if (!askable())
        return;
    const long long at = askStep();
    std::string why;
    vexo::TVarRef var;
    std::vector<vexo::TOrigin> chain;
    // The name is first resolved to a variable as of step at, then its chain of origins is
    // followed back from the same step. If the first fails the second is not tried; either way why
    // holds the text to show.
    if (!queries.FindVariable(name.toStdString(), at, var, why) ||
        !queries.Chain(var, at, kChainLinks, chain, why)) {
        refuse(QString::fromStdString(why));
        return;
    }
    std::vector<TAnswer> rows;
    for (const vexo::TOrigin& o : chain)
        rows.push_back(FromOrigin(o));
    showAnswers(QString::fromUtf8("Woher kommt der Wert von %1 (Schritt %2)? Von neu nach alt:")
                    .arg(Text(var.name), StepText(at)),
                std::move(rows), true);
}

QStringList TQuestionPanel::ReadsOf(int row) const
{
    QStringList out;
    if (row >= 0 && row < static_cast<int>(answers.size()))
        for (const vexo::TReadValue& r : answers[static_cast<std::size_t>(row)].reads)
            out << Text(r.var.name) + " = " + Text(r.value);
    return out;
}

// Follows one value read by a shown answer. Both indexes are checked, since the rows may have been
// replaced between the menu's opening and the choice.
void TQuestionPanel::AskRead(int row, int read)
{
    if (row < 0 || row >= static_cast<int>(answers.size()) || !askable())
        return;
    const TAnswer& a = answers[static_cast<std::size_t>(row)];
    if (read < 0 || read >= static_cast<int>(a.reads.size()))
        return;
    // A copy rather than a reference: the row it comes from is destroyed when the new answer or a
    // refusal replaces answers.
    const vexo::TReadValue r = a.reads[static_cast<std::size_t>(read)];
    std::string why;
    std::vector<vexo::TOrigin> chain;
    // The chain starts at r.askAt, the step from which this read is to be asked about, while the
    // heading names r.step, the step that read it. Mixing up the two would ask about another
    // moment.
    if (!queries.Chain(r.var, r.askAt, kChainLinks, chain, why)) {
        refuse(QString::fromStdString(why));
        return;
    }
    std::vector<TAnswer> rows;
    for (const vexo::TOrigin& o : chain)
        rows.push_back(FromOrigin(o));
    // The three texts go in by one arg() call, which replaces the markers in a single pass. With
    // chained calls a value containing "%3" would be taken for a marker and filled with the step.
    showAnswers(QString::fromUtf8("…und dieser? Woher kommt %1 = %2 (gelesen in Schritt %3)? Von neu nach alt:")
                    .arg(Text(r.var.name), Text(r.value), StepText(r.step)),
                std::move(rows), true);
}

void TQuestionPanel::AskCellOrigin(int col, int row)
{
    if (!askable())
        return;
    const long long at = askStep();
    std::string why;
    vexo::TCellOrigin c;
    if (!queries.CellOrigin(col, row, at, c, why)) {
        refuse(QString::fromStdString(why));
        return;
    }
    QString cause;
    switch (c.cause) {
    case vexo::TCellCause::start: cause = QString::fromUtf8("seit Beginn des Laufs unverändert"); break;
    case vexo::TCellCause::init: cause = QString::fromUtf8("das Spielfeld wurde angelegt"); break;
    case vexo::TCellCause::landed: cause = QString::fromUtf8("ein Stein ist gelandet"); break;
    case vexo::TCellCause::rowDeleted:
        cause = QString::fromUtf8("Reihe %1 wurde gelöscht").arg(c.deletedRow);
        break;
    }
    TAnswer a;
    a.step = c.step;
    a.line = c.line;
    a.stepText = StepText(c.step);
    a.lineText = c.line >= 0 ? QString::number(c.line + 1) : QString();
    a.statement = c.step > 0 ? Text(c.statement) : QString::fromUtf8("(Beginn des Laufs)");
    // Shows the cell's colours on both sides of the change, so a row reads as old colour, arrow,
    // new colour.
    a.value = QString::fromStdString(vexo::ColorToString(c.before)) + QString::fromUtf8(" → ") +
              QString::fromStdString(vexo::ColorToString(c.after));
    showAnswers(QString::fromUtf8("Woher kommt die Zelle (%1, %2) bei Schritt %3? %4.")
                    .arg(col)
                    .arg(row)
                    .arg(StepText(at), cause),
                {a}, true);
}

void TQuestionPanel::AskScoreOrigin(vexo::TScoreKind kind)
{
    if (!askable())
        return;
    const long long at = askStep();
    std::string why;
    vexo::TStepOrigin s;
    if (!queries.ScoreOrigin(kind, at, s, why)) {
        refuse(QString::fromStdString(why));
        return;
    }
    // A score that changed shows both values, such as "10 → 20". One untouched since the start has
    // step 0 and shows just its value.
    const QString value = s.step > 0 ? QString::fromStdString(s.before) + QString::fromUtf8(" → ") +
                                           QString::fromStdString(s.after)
                                     : QString::fromStdString(s.after);
    const QString said = s.step > 0 ? QString::fromUtf8("zuletzt geändert in Schritt %1").arg(StepText(s.step))
                                    : QString::fromUtf8("seit Beginn des Laufs unverändert");
    showAnswers(QString::fromUtf8("Woher kommt der Wert von „%1“ (Schritt %2)? %3.")
                    .arg(ScoreCaption(kind), StepText(at), said),
                {FromStep(s, value)}, true);
}

// The index counts within Messages() as it stands now, not from the run's first message. One past
// the end, for instance from a log line older than a new run, is refused.
void TQuestionPanel::AskMessageOrigin(std::size_t index)
{
    if (!askable())
        return;
    const std::deque<vexo::TRunMessage>& messages = session.Messages();
    if (index >= messages.size()) {
        refuse(QString::fromUtf8("Diese Meldung gehört zu keinem Lauf mehr."));
        return;
    }
    std::string why;
    vexo::TStepOrigin s;
    if (!queries.MessageOrigin(messages[index].step, s, why)) {
        refuse(QString::fromStdString(why));
        return;
    }
    const QString text = Text(messages[index].text);
    showAnswers(QString::fromUtf8("Woher kommt die Meldung „%1“? Gesendet in Schritt %2.").arg(text, StepText(s.step)),
                {FromStep(s, text)}, true);
}

void TQuestionPanel::AskMessageLine(const QPlainTextEdit* log, int block)
{
    // The log shows the messages up to the step the run stands on, the newest last; a message of
    // several lines fills several of its lines. Counting back from the end finds the message.
    const QTextDocument* doc = log->document();
    if (!askable())
        return;
    if (block < 0 || block >= doc->blockCount() || doc->findBlockByNumber(block).text().isEmpty()) {
        refuse(QString::fromUtf8("In dieser Zeile steht keine Meldung."));
        return;
    }
    // With this callback set, the row's origin comes from the log itself and the counting below is
    // not used. A negative result marks a row without a message of the program, such as the note
    // on removed lines.
    if (MessageOfRow) {
        const long long message = MessageOfRow(block);
        if (message < 0)
            refuse(QString::fromUtf8("In dieser Zeile steht keine Meldung des Programms."));
        else
            AskMessageOrigin(static_cast<std::size_t>(message));
        return;
    }
    // The number of log lines below the one asked about. In a log of 5 lines, block 2 gives 2. If
    // the newest message has 1 line, 1 is left over; if the one before has 2 lines, 1 is less than
    // 2 and that is the message.
    long long after = doc->blockCount() - 1 - block;
    const std::deque<vexo::TRunMessage>& messages = session.Messages();
    std::size_t i = session.MessagesUpTo(session.Position());
    while (i > 0) {
        --i;
        const std::string& t = messages[i].text;
        // Counts lines as the log splits them: a "\r\n" pair is one break, a lone "\r" or "\n" is
        // one too. "a\r\nb" therefore gives 2. A different count here would shift the search to a
        // neighbouring message.
        long long lines = 1;
        for (std::size_t k = 0; k < t.size(); ++k)
            lines += t[k] == '\n' || (t[k] == '\r' && (k + 1 == t.size() || t[k + 1] != '\n'));
        if (after < lines) {
            AskMessageOrigin(i);
            return;
        }
        after -= lines;
    }
    refuse(QString::fromUtf8("In dieser Zeile steht keine Meldung des Programms."));
}

void TQuestionPanel::AskEvaluations(int line)
{
    if (!askable())
        return;
    const long long at = askStep();
    std::string why;
    std::vector<vexo::TEvaluation> ev;
    // A negative line skips the query and leaves why empty, which selects the fixed text below. A
    // condition that exists but was not evaluated yet is no failure: the query succeeds with an
    // empty list, handled separately.
    if (line < 0 || !queries.Evaluations(line, at, kEvaluations, ev, why)) {
        refuse(why.empty() ? QString::fromUtf8("Diese Zeile hat keine Bedingung.") : QString::fromStdString(why));
        return;
    }
    const QString statement = sourceLine(line);
    if (ev.empty()) {
        refuse(QString::fromUtf8("Warum nicht? Zeile %1: Die Bedingung wurde bis hier nie ausgewertet.").arg(line + 1));
        return;
    }
    std::vector<TAnswer> rows;
    int held = 0;
    for (const vexo::TEvaluation& e : ev) {
        TAnswer a;
        // The condition about to be evaluated, with the values it read.
        a.step = std::max(0LL, e.step - 1);
        a.line = line;
        // The row shows the step of the evaluation itself, the jump goes to the one before: an
        // evaluation in step 120 shows "120" and leads to 119, where the condition is still to
        // come.
        a.stepText = StepText(e.step);
        a.lineText = QString::number(line + 1);
        a.statement = statement;
        a.value = (e.outcome ? "wahr" : "falsch") + QString(e.reads.empty() ? "" : ": ") + ReadsText(e.reads);
        a.reads = e.reads;
        // The outcome counts as 1 when true. The heading gets the false ones as the difference, so
        // 20 rows with 3 true read "3 wahr, 17 falsch".
        held += e.outcome;
        rows.push_back(std::move(a));
    }
    const int count = static_cast<int>(rows.size());
    const QString heading =
        QString::fromUtf8("Warum nicht? Zeile %1, die letzten %2 Auswertungen bis Schritt %3 (%4 wahr, %5 falsch), "
                          "von neu nach alt:")
            .arg(line + 1)
            .arg(count)
            .arg(StepText(at))
            .arg(held)
            .arg(count - held);
    showAnswers(heading, std::move(rows));
}

void TQuestionPanel::GoToAnswer(int row)
{
    if (row < 0 || row >= static_cast<int>(answers.size()) || !GoTo)
        return;
    const TAnswer& a = answers[static_cast<std::size_t>(row)];
    GoTo(a.step, a.line);
}

// Serves both the follow button and the tree's context menu, and so works on the current row, not
// on the mouse position.
void TQuestionPanel::showReadsMenu()
{
    const int row = lvAnswers->indexOfTopLevelItem(lvAnswers->currentItem());
    if (row < 0 || row >= static_cast<int>(answers.size()))
        return;
    const TAnswer& a = answers[static_cast<std::size_t>(row)];
    QMenu menu;
    menu.setObjectName("PopupFollow");
    menu.addAction(QString::fromUtf8("Zu Schritt %1 gehen").arg(a.stepText), this, [this, row] { GoToAnswer(row); });
    if (!a.reads.empty())
        menu.addSeparator();
    for (std::size_t i = 0; i < a.reads.size(); ++i) {
        const vexo::TReadValue& r = a.reads[i];
        const QString caption = QString::fromUtf8("…und dieser? ") + Text(r.var.name) + " = " + Text(r.value);
        // Captures positions, not references: choosing an entry replaces answers, and AskRead
        // checks both numbers again before using them.
        menu.addAction(caption, this, [this, row, i] { AskRead(row, static_cast<int>(i)); });
    }
    QRect at = lvAnswers->visualItemRect(lvAnswers->currentItem());
    menu.exec(lvAnswers->viewport()->mapToGlobal(at.bottomLeft()));
}

void TQuestionPanel::updateButtons()
{
    const int row = lvAnswers->indexOfTopLevelItem(lvAnswers->currentItem());
    btFollow->setEnabled(row >= 0 && row < static_cast<int>(answers.size()) &&
                         !answers[static_cast<std::size_t>(row)].reads.empty());
    btRemovePoint->setEnabled(lvPoints->currentItem() != nullptr);
    btClearPoints->setEnabled(!pointEntries.empty());
}

// ---- message points ----

bool TQuestionPanel::AddMessagePoint(int line, const QString& expression)
{
    // Messages about points go to their own page's label. Going through refuse() instead would
    // wipe the answers on the other page.
    const auto say = [this](const QString& text) {
        lPoints->setText(text);
        if (ShowPage)
            ShowPage(pointsPage);
    };
    if (session.State() == vexo::TRunState::running) {
        say(QString::fromUtf8("Meldepunkte gehen, wenn das Programm angehalten oder beendet ist."));
        return false;
    }
    if (!session.Browsable()) {
        say(QString::fromUtf8("Meldepunkte brauchen einen Lauf: erst das Programm starten."));
        return false;
    }
    // Brings the points already listed up to the present run before the new one is added.
    // Otherwise they might still belong to an older run, and the numbering set up below would not
    // match.
    recollect();
    std::string why;
    if (line < 0 || !points.Add(line, expression.toStdString(), why)) {
        say(QString::fromStdString(why.empty() ? std::string("In dieser Zeile steht keine Anweisung.") : why));
        return false;
    }
    // Entered only after points has accepted it, so a new expression that fails leaves no row. An
    // entry can still be refused later, when recollect() asks it of another run.
    pointEntries.push_back({line, expression.toStdString(), std::string()});
    // Adding starts the collection anew: every point's rows again.
    collectedRun = runNumber;
    collectedEnd = session.HistoryEnd();
    pointOfEntry.clear();
    // Maps each entry to its number in points, where refused entries do not exist. With the second
    // of three refused, pointOfEntry holds 0, -1, 1; hit() uses it the other way round.
    int k = 0;
    for (TPointEntry& entry : pointEntries)
        pointOfEntry.push_back(entry.refused.empty() ? k++ : -1);
    lvPoints->clear();
    updatePointRows();
    if (ShowPage)
        ShowPage(pointsPage);
    if (!idle->isActive())
        idle->start();
    return true;
}

// Does nothing as long as the same run with the same end of history has been collected, so a halt
// that adds no history keeps the hits. Otherwise the hits start again from nothing.
void TQuestionPanel::recollect()
{
    if (pointEntries.empty() || (collectedRun == runNumber && collectedEnd == session.HistoryEnd()))
        return;
    // Another run, or the run went on: the points are asked of it from its start.
    collectedRun = runNumber;
    collectedEnd = session.HistoryEnd();
    points.Clear();
    pointOfEntry.clear();
    int k = 0;
    for (TPointEntry& entry : pointEntries) {
        std::string why;
        if (points.Add(entry.line, entry.expression, why)) {
            entry.refused.clear();
            pointOfEntry.push_back(k++);
        } else {
            // The entry stays listed with the reason in place of its count and is tried again at
            // the next recollection, since another program text may suit it.
            entry.refused = why;
            pointOfEntry.push_back(-1);
        }
    }
    lvPoints->clear();
    updatePointRows();
}

void TQuestionPanel::RemoveMessagePoint(int entry)
{
    if (entry < 0 || entry >= static_cast<int>(pointEntries.size()))
        return;
    pointEntries.erase(pointEntries.begin() + entry);
    // A run number that does not occur in practice, so recollect() must see a difference and
    // starts again. That also rebuilds the rows, whose stored entry numbers shifted with the
    // erased one.
    collectedRun = static_cast<std::uint64_t>(-1);
    // recollect() returns at once for an empty list and would leave the removed point's row and
    // hits in place, so the last removal takes this way.
    if (pointEntries.empty()) {
        ClearMessagePoints();
        return;
    }
    recollect();
    if (!idle->isActive() && session.Browsable())
        idle->start();
}

void TQuestionPanel::ClearMessagePoints()
{
    pointEntries.clear();
    pointOfEntry.clear();
    points.Clear();
    lvPoints->clear();
    updatePointRows();
}

bool TQuestionPanel::Collecting() const
{
    return points.Count() > 0 && !points.Done();
}

// Collects without returning to the event loop, for callers that need the complete result at once.
// It ends when the points are done or when Advance returns false, which includes a failure.
void TQuestionPanel::FinishCollecting()
{
    std::string why;
    while (Collecting() && points.Advance(kPointSlice, why)) {
    }
    updatePointRows();
}

void TQuestionPanel::hit(const vexo::TMessagePointHit& h)
{
    // The message point's row, made on its first hit or by updatePointRows.
    const auto entry = std::find(pointOfEntry.begin(), pointOfEntry.end(), h.point) - pointOfEntry.begin();
    // If no entry has this number, the search ends at the size of pointOfEntry, and the hit is
    // dropped.
    if (entry >= static_cast<long>(pointEntries.size()))
        return;
    QTreeWidgetItem* top = lvPoints->topLevelItem(static_cast<int>(entry));
    if (!top) {
        updatePointRows();
        top = lvPoints->topLevelItem(static_cast<int>(entry));
    }
    // Beyond 2000 rows a hit adds no item, which bounds the tree; its number still shows in the
    // point's row, because that is taken from points.HitCount.
    if (!top || top->childCount() >= kShownHits)
        return;
    auto* item = new QTreeWidgetItem({QString::fromUtf8("◆ Schritt %1").arg(StepText(h.step)), Text(h.value)});
    item->setData(0, kStepRole, h.step);
    item->setData(0, kLineRole, pointEntries[static_cast<std::size_t>(entry)].line);
    item->setForeground(0, kPointColor);
    item->setForeground(1, kPointColor);
    // A screen reader gets words in place of the diamond sign.
    item->setData(0, Qt::AccessibleTextRole, QString::fromUtf8("Meldepunkt, Schritt %1").arg(StepText(h.step)));
    top->addChild(item);
}

// Runs after each slice of the replay, so it changes rows in place: missing ones are made, present
// ones keep their hits and whether they are open. Row i belongs to pointEntries[i].
void TQuestionPanel::updatePointRows()
{
    // One row per point asked for: its line and expression, how often it hit (or why it cannot).
    for (std::size_t i = 0; i < pointEntries.size(); ++i) {
        const TPointEntry& entry = pointEntries[i];
        QTreeWidgetItem* top = lvPoints->topLevelItem(static_cast<int>(i));
        if (!top) {
            top = new QTreeWidgetItem;
            top->setData(0, kEntryRole, static_cast<int>(i));
            top->setData(0, kLineRole, entry.line);
            // A point's own row has no step to go to. GoToHit turns away such a value, and rows
            // without a parent as well.
            top->setData(0, kStepRole, -1);
            lvPoints->addTopLevelItem(top);
            top->setExpanded(true);
        }
        const QString caption = QString::fromUtf8("◆ Zeile %1: %2").arg(entry.line + 1).arg(QString::fromStdString(entry.expression));
        QString count;
        // An entry without a number counts as refused and shows its reason; the others show their
        // count.
        const int k = i < pointOfEntry.size() ? pointOfEntry[i] : -1;
        if (k < 0) {
            count = QString::fromStdString(entry.refused);
        } else {
            const std::uint64_t n = points.HitCount(static_cast<std::size_t>(k));
            count = QString::fromUtf8("%1 Treffer").arg(QLocale(QLocale::German).toString(static_cast<qulonglong>(n)));
            if (n > static_cast<std::uint64_t>(kShownHits))
                count += QString::fromUtf8(" (die ersten %1 stehen hier)").arg(StepText(kShownHits));
        }
        // Texts are set only when they differ. Setting one reports a change to the tree, whose
        // columns fit their contents, and this runs at each tick of a collection.
        if (top->text(0) != caption)
            top->setText(0, caption);
        if (top->text(1) != count)
            top->setText(1, count);
    }
    if (pointEntries.empty())
        lPoints->setText(QString::fromUtf8(
            "Keine Meldepunkte. Im Kontextmenü einer Zeile: „Meldepunkt hinzufügen …“ (Strg+M)."));
    else if (Collecting())
        lPoints->setText(QString::fromUtf8("Meldepunkte werden aus der Aufzeichnung gesammelt … Schritt %1 von %2")
                             .arg(StepText(points.Position()), StepText(points.End())));
    else
        lPoints->setText(QString::fromUtf8("Meldepunkte über den Lauf bis Schritt %1; das Programm und seine "
                                           "Meldungen bleiben, wie sie sind.")
                             .arg(StepText(session.HistoryEnd())));
    updateButtons();
}

void TQuestionPanel::GoToHit(QTreeWidgetItem* item)
{
    if (!item || !GoTo)
        return;
    const long long step = item->data(0, kStepRole).toLongLong();
    // Leaves hits with a real step, so the subtraction below cannot go under 0: a hit in step 57
    // leads to 56, one in step 1 to the start of the run.
    if (step <= 0 || !item->parent())
        return;
    // The value is the one just before the line's statement ran: the run stands before it.
    GoTo(step - 1, item->data(0, kLineRole).toInt());
}
