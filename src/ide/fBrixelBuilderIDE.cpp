// TfrmBrixelBuilderIDE: the product window with the game view.
#include "fBrixelBuilderIDE.h"

#include <QAction>
#include <QCheckBox>
#include <QEvent>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QListWidget>
#include <QMenu>
#include <QMessageBox>
#include <QPainter>
#include <QStatusBar>
#include <QTextLayout>
#include <QToolButton>
#include <QVBoxLayout>

#include "fAbout.h"
#include "fSplash.h"
#include "uAccess.h"
#include "uBoardView.h"
#include "uFonts.h"
#include "uHelperForm.h"
#include "uIcons.h"
#include "uQuestionPanel.h"
#include "uUpdateCheck.h"
#include "uVcSandbox.h"

#ifndef BB_INFO_URL
#define BB_INFO_URL ""
#endif

namespace {
const char* const kBranchQuestion = "Ab hier neu spielen? Der spätere Verlauf geht verloren.";

// What the game's values show before any run.
const QStringList kStartValues = {"0", "0", "0", "0", "kNone", "0"};

// The board a game starts on until the program sizes its own.
constexpr int kStdCols = 10;
constexpr int kStdRows = 16;

QFont Tahoma11(bool bold = false)
{
    QFont f = DesignFont("Tahoma", 11);
    f.setBold(bold);
    return f;
}

QFont LucidaConsole13()
{
    return DesignFont("Lucida Console", 13);
}

// The announcement under the keys. A word-wrapping label asks its layout for the height of all its
// lines, whatever its size policy says, and the box layout then squeezes the fixed-size controls
// above it on top of one another; this one takes only the room left over (zoomed, at least three
// lines), and where its text needs more it ends the last line with "…" (the whole text is its tool
// tip and what a screen reader reads).
class TAnnouncementLabel : public QLabel {
public:
    bool hasHeightForWidth() const override { return false; }
    QSize minimumSizeHint() const override { return {QLabel::minimumSizeHint().width(), 0}; }
    QSize sizeHint() const override { return {QLabel::minimumSizeHint().width(), 3 * fontMetrics().lineSpacing()}; }

protected:
    void paintEvent(QPaintEvent*) override
    {
        QPainter p(this);
        p.setPen(palette().color(QPalette::Active, foregroundRole()));
        p.setFont(font());
        const QRect r = contentsRect();
        const QFontMetrics fm(font());
        QTextLayout layout(text(), font());
        QTextOption option;
        option.setWrapMode(QTextOption::WrapAtWordBoundaryOrAnywhere);
        layout.setTextOption(option);
        QList<QTextLine> lines;
        layout.beginLayout();
        for (QTextLine line = layout.createLine(); line.isValid(); line = layout.createLine()) {
            line.setLineWidth(r.width());
            line.setPosition(QPointF(0, lines.size() * fm.lineSpacing()));
            lines << line;
        }
        layout.endLayout();
        const qsizetype fit = std::max(1, r.height() / fm.lineSpacing());
        for (qsizetype i = 0; i < std::min(fit, lines.size()); ++i) {
            if (i == fit - 1 && lines.size() > fit) {
                const QString rest = text().mid(lines[i].textStart()).simplified();
                p.drawText(QPoint(r.left(), r.top() + int(i) * fm.lineSpacing() + fm.ascent()),
                           fm.elidedText(rest, Qt::ElideRight, r.width()));
            } else {
                lines[i].draw(&p, r.topLeft());
            }
        }
    }
};

QListWidget* SysList(const QString& name, const QStringList& items)
{
    auto* lb = new QListWidget;
    lb->setObjectName(name);
    lb->setFrameShape(QFrame::NoFrame);
    lb->setFont(LucidaConsole13());
    lb->setFocusPolicy(Qt::NoFocus);
    lb->setSelectionMode(QAbstractItemView::NoSelection);
    lb->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    lb->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    QPalette pal = lb->palette();
    pal.setColor(QPalette::Base, QColor(255, 255, 204));
    lb->setPalette(pal);
    lb->addItems(items);
    // Rows of the design height, or of the font's where a larger font needs more.
    const int rowHeight = std::max(13, lb->fontMetrics().height());
    for (int i = 0; i < lb->count(); ++i)
        lb->item(i)->setSizeHint(QSize(10, rowHeight));
    return lb;
}
}  // namespace

TfrmBrixelBuilderIDE::TfrmBrixelBuilderIDE(QWidget* parent) : TfrmVexoIDE(parent)
{
    setObjectName("frmBrixelBuilderIDE");
    setAppCaption("BrixelBuilder");
    FileFilter = "Brixelbuilder Code (*.bxc);;VexoCode (*.vc);;Alle Dateien (*)";
    createGameView();
    sb = std::make_unique<vexo::TSandboxBrixel>();
    createRecordActions();
    FormCreate();
    speaker = new TGameSpeaker(dg, LAnsage, Session());
    speaker->OnSaid = [this](const QString& text) { lastAnnouncement = text; };
    speaker->OnGameEvent = [this](const QString& text) {
        if (AcSpeakEvents->isChecked())
            AddMessage(text);
    };
    SetTabOrder({dg, cbVirtual, findChild<QWidget*>("BtRotate"), findChild<QWidget*>("BtLeft"),
                 findChild<QWidget*>("BtDown"), findChild<QWidget*>("BtRight")});
}

TfrmBrixelBuilderIDE::~TfrmBrixelBuilderIDE()
{
    // The speaker listens to the session, which the generic window's part destroys before Qt
    // deletes the child widgets: it must leave while the session is still there.
    delete speaker;
    speaker = nullptr;
    ReleaseProgram();
}

void TfrmBrixelBuilderIDE::createGameView()
{
    auto* pnGame = new QWidget;
    pnGame->setObjectName("PnGame");
    auto* gl = new QHBoxLayout(pnGame);
    gl->setContentsMargins(0, 0, 0, 0);
    gl->setSpacing(0);
    PnGrid = new QWidget;
    PnGrid->setObjectName("PnGrid");
    auto* pgl = new QVBoxLayout(PnGrid);
    pgl->setContentsMargins(0, 0, 0, 0);
    dg = new TDrawGrid;
    dg->setObjectName("dg");
    dg->setColCount(kStdCols);
    dg->setRowCount(kStdRows);
    // Reached with Tab: Space there reads the row under the falling stone.
    dg->setFocusPolicy(Qt::StrongFocus);
    pgl->addWidget(dg);
    PnGrid->installEventFilter(this);
    gl->addWidget(PnGrid, 1);

    pnInput = new QWidget;
    pnInput->setObjectName("PnInput");
    pnInput->setFixedWidth(91);
    pnInput->setFont(Tahoma11());
    auto* il = new QVBoxLayout(pnInput);
    il->setContentsMargins(4, 4, 4, 4);
    il->setSpacing(2);
    auto label = [&](const QString& name, const QString& text) {
        auto* l = new QLabel(text);
        l->setObjectName(name);
        il->addWidget(l);
        return l;
    };
    auto value = [&](const QString& name) {
        auto* l = new QLabel("0");
        l->setObjectName(name);
        l->setFixedSize(73, std::max(14, l->fontMetrics().height() + 1));
        l->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
        l->setAutoFillBackground(true);
        QPalette pal = l->palette();
        pal.setColor(QPalette::Window, QColor(0, 0, 128));
        pal.setColor(QPalette::WindowText, Qt::white);
        l->setPalette(pal);
        il->addWidget(l);
        return l;
    };
    label("LVorschau", "Vorschau");
    dgVorschau = new TDrawGrid;
    dgVorschau->setObjectName("dgVorschau");
    dgVorschau->setColCount(4);
    dgVorschau->setRowCount(4);
    // Four cells of 20 pixels: the box shows the last column and row in full.
    dgVorschau->setFixedSize(80, 80);
    dgVorschau->setEnabled(false);
    il->addWidget(dgVorschau);
    il->addSpacing(4);
    label("LL", "Level");
    LLevel = value("LLevel");
    label("LP", "Punkte");
    LPunkte = value("LPunkte");
    label("LR", "Reihen");
    LReihen = value("LReihen");
    il->addSpacing(4);
    label("Label2", "virtueller Stein");
    cbVirtual = new QCheckBox;
    cbVirtual->setObjectName("cbVirtual");
    // Reached with Tab; a click leaves the focus where it was.
    cbVirtual->setFocusPolicy(Qt::TabFocus);
    connect(cbVirtual, &QCheckBox::toggled, dg, qOverload<>(&QWidget::update));
    il->addWidget(cbVirtual);

    auto keyAction = [&](const QString& name, const QString& caption, Qt::Key key, vexo::TKey k,
                         const QString& icon) {
        auto* a = new QAction(caption, this);
        a->setObjectName(name);
        a->setProperty("category", "Game");
        // Its key is a shortcut only while the program runs on (UpdateRunActions).
        a->setProperty("gameKey", QKeySequence(key));
        a->setShortcutContext(Qt::WindowShortcut);
        SetNamedIcon(a, icon);
        a->setEnabled(false);
        connect(a, &QAction::triggered, this, [this, k] { GameKey(k); });
        addAction(a);
        return a;
    };
    AcLeft = keyAction("AcLeft", "<", Qt::Key_Left, vexo::kLeft, "left");
    AcRight = keyAction("AcRight", ">", Qt::Key_Right, vexo::kRight, "right");
    AcDown = keyAction("AcDown", "v", Qt::Key_Down, vexo::kDown, "down");
    AcRotate = keyAction("AcRotate", "^", Qt::Key_Up, vexo::kRotate, "rotate");
    auto* keys = new QWidget;
    auto* kl = new QGridLayout(keys);
    kl->setContentsMargins(0, 0, 0, 0);
    kl->setSpacing(0);
    AcLeft->setProperty("spoken", "Stein nach links");
    AcRight->setProperty("spoken", "Stein nach rechts");
    AcDown->setProperty("spoken", "Stein nach unten");
    AcRotate->setProperty("spoken", "Stein drehen");
    auto keyButton = [&](QAction* a, int row, int col) {
        auto* b = new QToolButton;
        b->setObjectName("Bt" + a->objectName().mid(2));
        b->setAccessibleName(a->property("spoken").toString());
        b->setDefaultAction(a);
        b->setFixedSize(23, 22);
        // Reached with Tab, so that a paused program gets a key from the keyboard too; a click
        // leaves the focus where it was.
        b->setFocusPolicy(Qt::TabFocus);
        kl->addWidget(b, row, col);
    };
    keyButton(AcRotate, 0, 1);
    keyButton(AcLeft, 1, 0);
    keyButton(AcDown, 1, 1);
    keyButton(AcRight, 1, 2);
    il->addWidget(keys);
    // The last announcement, for whoever does not hear it.
    LAnsage = new TAnnouncementLabel;
    LAnsage->setObjectName("LAnsage");
    LAnsage->setWordWrap(true);
    LAnsage->setAlignment(Qt::AlignLeft | Qt::AlignTop);
    LAnsage->setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Expanding);
    il->addWidget(LAnsage, 1);
    // Wide enough for its longest caption in whatever font stands in for Tahoma.
    pnInput->setFixedWidth(std::max(91, pnInput->fontMetrics().horizontalAdvance("virtueller Stein") + 10));
    gl->addWidget(pnInput);
    PnModuleLayout->addWidget(pnGame);

    pnSystem = new QWidget;
    pnSystem->setObjectName("PnSystem");
    pnSystem->setFixedHeight(std::max(83, 6 * std::max(13, QFontMetrics(LucidaConsole13()).height()) + 5));
    auto* sl = new QHBoxLayout(pnSystem);
    sl->setContentsMargins(0, 0, 0, 0);
    sl->setSpacing(0);
    auto* names = SysList("ListBoxSystem", {"zWidth  =", "zHeight =", "zPosX   =", "zPosY   =", "kLast   = ", "zTicks  = "});
    // Wide enough for the labels in whatever monospace font stands in for Lucida Console.
    names->setFixedWidth(std::max(81, names->fontMetrics().horizontalAdvance("kLast   = ") + 8));
    LBoxSysVars = SysList("LBoxSysVars", kStartValues);
    auto* desc = SysList("lBoxSysVarsDesc", {"Breite des Feldes", "Höhe des Feldes", "X -virtueller Stein",
                                             "Y -virtueller Stein", "letzter Tastendruck", "Anzahl Millisekunden"});
    desc->setFixedWidth(std::max(193, desc->fontMetrics().horizontalAdvance("Anzahl Millisekunden") + 8));
    sl->addWidget(names);
    sl->addWidget(LBoxSysVars, 1);
    sl->addWidget(desc);
    PnCodeVarsLayout->insertWidget(0, pnSystem);

    // Names for screen readers (and test tools) where a control shows no caption of its own.
    const QList<QPair<QWidget*, QString>> spoken = {
        {dg, "Spielfeld"}, {dgVorschau, "Vorschau"}, {LLevel, "Level"}, {LPunkte, "Punkte"}, {LReihen, "Reihen"},
        {cbVirtual, "virtueller Stein"}, {names, "Umgebungswerte"}, {LBoxSysVars, "Werte der Umgebungswerte"},
        {desc, "Bedeutung der Umgebungswerte"}, {LAnsage, "Ansage"},
    };
    for (const auto& [widget, name] : spoken)
        widget->setAccessibleName(name);

    // Questions about the past: a cell of the board, a score display (by key: the "Frage" menu).
    dg->setContextMenuPolicy(Qt::CustomContextMenu);
    connect(dg, &QWidget::customContextMenuRequested, this, [this](const QPoint& p) {
        const QPoint cell = dg->MouseCoord(p);
        if (cell.x() < 0 || cell.y() < 0)
            return;
        QMenu menu;
        menu.addAction(QString::fromUtf8("Woher kommt diese Zelle?"), this,
                       [this, cell] { Questions()->AskCellOrigin(cell.x(), cell.y()); });
        menu.exec(dg->mapToGlobal(p));
    });
    const QList<QPair<QLabel*, vexo::TScoreKind>> scores = {
        {LLevel, vexo::TScoreKind::level}, {LPunkte, vexo::TScoreKind::points}, {LReihen, vexo::TScoreKind::rows}};
    for (const auto& [label, kind] : scores) {
        label->setContextMenuPolicy(Qt::CustomContextMenu);
        connect(label, &QWidget::customContextMenuRequested, this, [this, label, kind](const QPoint& p) {
            QMenu menu;
            menu.addAction(QString::fromUtf8("Woher kommt dieser Wert?"), this,
                           [this, kind] { Questions()->AskScoreOrigin(kind); });
            menu.exec(label->mapToGlobal(p));
        });
    }

    dg->OnDrawCell = [this](QPainter& p, int col, int row, const QRect& r, bool selected) {
        const vexo::TSandboxBrixel* sb = game();
        if (!sb->Field.Valid(col, row)) {
            DrawTile(p, r, vexo::clWhite, false);
            return;
        }
        const auto tile = contrastTiles ? DrawContrastTile : DrawTile;
        tile(p, r, sb->Field.GetCell(col, row)->Color, false);
        if (selected) {
            p.setPen(QPen(contrastTiles ? QColor(Qt::yellow) : QColor(Qt::red), contrastTiles ? 2 : 0));
            p.setBrush(Qt::NoBrush);
            p.drawRect(r.adjusted(0, 0, -1, -1));
        }
        if (cbVirtual->isChecked() && sb->vStone.isStone(col, row))
            tile(p, r, sb->vStone.Color, true);
        if (sb->Stone.isStone(col, row))
            tile(p, r, sb->Stone.Color, false);
    };
    dg->OnMouseMove = [this](QPoint pos) { dgMouseMove(pos); };
    dgVorschau->OnDrawCell = [this](QPainter& p, int col, int row, const QRect& r, bool) {
        vexo::TColor c = vexo::clWhite;
        if (const vexo::TSandboxBrixel* sb = game(); sb->preview.Valid(col, row))
            c = sb->preview.GetCell(col, row)->Color;
        (contrastTiles ? DrawContrastTile : DrawTile)(p, r, c, false);
    };
}

void TfrmBrixelBuilderIDE::Announce(const QString& text)
{
    if (speaker)
        speaker->Announce(text);
    else
        TfrmVexoIDE::Announce(text);
}

void TfrmBrixelBuilderIDE::ThemeSandBoxView(bool highContrast)
{
    contrastTiles = highContrast;
    dg->update();
    dgVorschau->update();
}

void TfrmBrixelBuilderIDE::ZoomSandBoxView(double factor)
{
    if (!pnInput)
        return;
    // The game view's design sizes, scaled: fonts, the values' boxes, the keys (the preview keeps
    // its four cells of 20 pixels: the room goes to the board). Beyond
    // a quarter more they would push the variables out of the column; the board itself
    // grows with the column anyway.
    factor = std::min(factor, 1.25);
    auto scaled = [factor](int v) { return qRound(v * factor); };
    QFont f = Tahoma11();
    f.setPixelSize(scaled(f.pixelSize()));
    pnInput->setFont(f);
    for (QLabel* l : {LLevel, LPunkte, LReihen})
        l->setFixedSize(scaled(73), std::max(scaled(14), l->fontMetrics().height() + 1));
    for (const char* name : {"BtRotate", "BtLeft", "BtDown", "BtRight"})
        if (auto* b = findChild<QToolButton*>(name)) {
            b->setFixedSize(scaled(23), scaled(22));
            b->setIconSize(QSize(scaled(16), scaled(16)));
        }
    pnInput->setFixedWidth(std::max(scaled(91), pnInput->fontMetrics().horizontalAdvance("virtueller Stein") + scaled(10)));
    // Zoomed, the column is fitted to the game view's minimum: the announcement keeps three lines
    // of it. At the design size the learner's own height of the game panel stands.
    LAnsage->setMinimumHeight(factor > 1.0 ? 3 * QFontMetrics(f).lineSpacing() : 0);
    QFont mono = LucidaConsole13();
    mono.setPixelSize(scaled(mono.pixelSize()));
    const int rowHeight = std::max(scaled(13), QFontMetrics(mono).height());
    for (QListWidget* lb : pnSystem->findChildren<QListWidget*>()) {
        lb->setFont(mono);
        for (int i = 0; i < lb->count(); ++i)
            lb->item(i)->setSizeHint(QSize(10, rowHeight));
    }
    const QFontMetrics fm(mono);
    if (auto* names = pnSystem->findChild<QListWidget*>("ListBoxSystem"))
        names->setFixedWidth(std::max(scaled(81), fm.horizontalAdvance("kLast   = ") + 8));
    if (auto* desc = pnSystem->findChild<QListWidget*>("lBoxSysVarsDesc"))
        desc->setFixedWidth(std::max(scaled(193), fm.horizontalAdvance("Anzahl Millisekunden") + 8));
    // Room for the longest value the game reports ("kRotate", a clock of seven digits).
    LBoxSysVars->setMinimumWidth(fm.horizontalAdvance("kRotate  ") + 8);
    pnSystem->setFixedHeight(std::max(scaled(83), 6 * rowHeight + 5));
    PnGridResize();
}

vexo::TVexoSandBox* TfrmBrixelBuilderIDE::sandbox()
{
    return sb.get();
}

const vexo::TSandboxBrixel* TfrmBrixelBuilderIDE::game() const
{
    return &Session().Game();
}

void TfrmBrixelBuilderIDE::GameKey(vexo::TKey k)
{
    vexo::TRunSession& run = Session();
    if (!run.ProgramRunning())
        return;
    if (run.Playing()) {
        statusBar()->showMessage(QString::fromUtf8("Beim Abspielen einer Aufzeichnung gelten ihre Tasten."), 4000);
        return;
    }
    // A key pressed at an earlier step of the history starts a new one from there. Paused, only the
    // buttons hand one over, and the later history is not thrown away unasked.
    if (run.KeyDropsFuture() && !runFlag() && !(ConfirmBox && ConfirmBox(kBranchQuestion)))
        return;
    run.PressKey(k);
    UpdateTimelineBar();
}

void TfrmBrixelBuilderIDE::ReloadSandBox()
{
    const vexo::TGameValues v = Session().GameValues();
    const QStringList values = {QString::number(v.zWidth), QString::number(v.zHeight), QString::number(v.zPosX),
                                QString::number(v.zPosY), QString::fromStdString(vexo::KeyToValue(v.kLast)),
                                QString::number(v.zTicks)};
    for (int i = 0; i < values.size() && i < LBoxSysVars->count(); ++i)
        if (LBoxSysVars->item(i)->text() != values[i])
            LBoxSysVars->item(i)->setText(values[i]);
    auto setNumber = [](QLabel* l, int n) {
        const QString t = QString::number(n);
        if (l->text() != t)
            l->setText(t);
    };
    setNumber(LPunkte, v.points);
    setNumber(LLevel, v.level);
    setNumber(LReihen, v.rows);
    SandboxRefresh();
}

void TfrmBrixelBuilderIDE::RepaintSandBox()
{
    SandboxRefresh();
}

void TfrmBrixelBuilderIDE::ClearSandBoxView()
{
    // The empty board (the session made a new game's world for the new text) and the values the
    // window starts with.
    SandboxRefresh();
    for (int i = 0; i < LBoxSysVars->count() && i < kStartValues.size(); ++i)
        LBoxSysVars->item(i)->setText(kStartValues[i]);
    for (QLabel* l : {LPunkte, LLevel, LReihen})
        l->setText("0");
}

void TfrmBrixelBuilderIDE::SandboxRefresh()
{
    const vexo::TSandboxBrixel* sb = game();
    if (sb->Field.ColCount() != dg->ColCount())
        dg->setColCount(sb->Field.ColCount());
    if (sb->Field.RowCount() != dg->RowCount())
        dg->setRowCount(sb->Field.RowCount());
    PnGridResize();
    // Scheduled rather than painted at once: the run loop returns to the event loop after every
    // statement (after every slice at top speed), and that is when the board shows.
    dg->update();
    dgVorschau->update();
}

void TfrmBrixelBuilderIDE::PnGridResize()
{
    const int cols = std::max(1, dg->ColCount()), rows = std::max(1, dg->RowCount());
    const int size = std::max(1, std::min(dg->width() / cols, dg->height() / rows));
    dg->setDefaultColWidth(size);
    dg->setDefaultRowHeight(size);
}

void TfrmBrixelBuilderIDE::dgMouseMove(QPoint pos)
{
    const QPoint cell = dg->MouseCoord(pos);
    const vexo::TSandboxBrixel* sb = game();
    if (cell.x() >= 0 && sb->Field.Valid(cell.x(), cell.y())) {
        setStatusPanel(0, QString("Spalte %1").arg(cell.x()));
        setStatusPanel(1, QString("Zeile %1").arg(cell.y()));
        dg->setSelection(cell);
    } else {
        dg->setSelection({-1, -1});
    }
}

bool TfrmBrixelBuilderIDE::eventFilter(QObject* obj, QEvent* e)
{
    if (obj == PnGrid && e->type() == QEvent::Resize)
        PnGridResize();
    return TfrmVexoIDE::eventFilter(obj, e);
}

void TfrmBrixelBuilderIDE::resizeEvent(QResizeEvent* e)
{
    TfrmVexoIDE::resizeEvent(e);
    PnGridResize();
}

QWidget* TfrmBrixelBuilderIDE::getSplash()
{
    if (!frmSplash)
        frmSplash = new TfrmSplash(this);
    return frmSplash;
}

std::string TfrmBrixelBuilderIDE::getUpdateUrl()
{
    // The settings file may name another host, or an empty one to switch the check off.
    const std::string host = hasUpdateHostSetting ? updateHostSetting.toStdString() : vexo::DefaultUpdateHost();
    return vexo::UpdateUrl(host);
}

std::string TfrmBrixelBuilderIDE::getVersion()
{
    return "2.0";
}

QString TfrmBrixelBuilderIDE::InfoUrl() const
{
    return hasInfoUrlSetting ? infoUrlSetting : QString::fromUtf8(BB_INFO_URL);
}

void TfrmBrixelBuilderIDE::ShowAbout()
{
    if (!frmAbout)
        frmAbout = new TfrmAbout(this, QString::fromStdString(getVersion()), InfoUrl());
    ShowOrRestore(frmAbout);
}

void TfrmBrixelBuilderIDE::UpdateRunActions()
{
    TfrmVexoIDE::UpdateRunActions();
    const bool running = IsRunning();
    // The arrow keys steer the game only while the program runs on; paused or idle they belong to
    // the control that has the focus (the editor moves its caret). The buttons still hand a key to
    // a paused program.
    const bool steering = running && runFlag();
    for (QAction* a : {AcLeft, AcRight, AcDown, AcRotate})
        if (a) {
            a->setEnabled(running);
            const QKeySequence key = steering ? a->property("gameKey").value<QKeySequence>() : QKeySequence();
            if (a->shortcut() != key)
                a->setShortcut(key);
        }
    if (AcSaveRecord)
        AcSaveRecord->setEnabled(Session().History() != nullptr);
}
