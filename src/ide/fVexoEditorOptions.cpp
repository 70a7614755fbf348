// TfrmVexoEditorOptions: the editor options window ("About Editor").
#include "fVexoEditorOptions.h"

#include <QAction>
#include <QCheckBox>
#include <QDesktopServices>
#include <QHBoxLayout>
#include <QLabel>
#include <QMessageBox>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QScreen>
#include <QScrollArea>
#include <QScrollBar>
#include <QTabWidget>
#include <QUrl>
#include <QVBoxLayout>
#include <Qsci/qsciscintilla.h>

#include "uFonts.h"
#include "uHelperPageControl.h"
#include "uIniFile.h"

namespace {

QFont Tahoma(int px)
{
    return DesignFont("Tahoma", px);
}

// The text ends in a colon because the two link labels stand right below it on the page. It also
// names the page "Optionen", so a new caption for that tab has to be carried over here.
const char* const kAboutText =
    "QScintilla ist die Editor-Komponente, in der Sie Ihre Programme schreiben.\n"
    "\n"
    "Sie ist eine quelloffene Komponente für Qt, gepflegt von Riverbank Computing, und baut auf "
    "Scintilla auf, einer freien Bibliothek zum Bearbeiten von Quelltext. Von dort kommen die "
    "Syntaxhervorhebung, die Zeilennummern, die Markierungen am Rand, das Suchen und Ersetzen, "
    "die Vervollständigung und die Hinweise zu den Parametern.\n"
    "\n"
    "Auf der Seite \"Optionen\" lässt sich einstellen, wie sich der Editor verhält. Mehr über "
    "die Komponenten erfahren Sie auf ihren Projektseiten:";

const char* const kLinkQScintilla = "https://www.riverbankcomputing.com/software/qscintilla/";
const char* const kLinkScintilla = "https://www.scintilla.org/";

// The caption is escaped, but the address goes into the href as it is, so it must not contain a
// double quote. Both are filled in by one arg() call, which leaves percent signs inside the
// address alone. With setOpenExternalLinks(false) the label opens nothing itself and emits
// linkActivated instead, which the window connects to its own slot.
QLabel* LinkLabel(const QString& url, const QString& text, QWidget* parent)
{
    auto* l = new QLabel(QString("<a href=\"%1\">%2</a>").arg(url, text.toHtmlEscaped()), parent);
    l->setTextFormat(Qt::RichText);
    l->setTextInteractionFlags(Qt::TextBrowserInteraction);
    l->setOpenExternalLinks(false);
    return l;
}

}  // namespace

TfrmVexoEditorOptions::TfrmVexoEditorOptions(QWidget* owner) : QWidget(owner, Qt::Tool)
{
    setObjectName("frmVexoEditorOptions");
    setWindowTitle("About Editor");
    setFont(Tahoma(13));
    resize(562, 387);
    // open() returns at once, so the box has to live on the heap and delete itself when closed.
    // The handler is set in the constructor, so a caller can replace it any time afterwards;
    // BtOkClick also accepts an empty one.
    FaultBox = [this](const QString& msg) {
        auto* box = new QMessageBox(QMessageBox::Warning, windowTitle(), msg, QMessageBox::Ok, this);
        box->setAttribute(Qt::WA_DeleteOnClose);
        box->open();
    };

    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    pctrl = new QTabWidget(this);
    pctrl->setObjectName("pctrl");
    layout->addWidget(pctrl);

    // ---- "Optionen" ----
    tsOptions = new QWidget;
    tsOptions->setObjectName("tsOptions");
    auto* optLayout = new QVBoxLayout(tsOptions);
    optLayout->setContentsMargins(0, 0, 0, 0);
    optLayout->setSpacing(0);
    ScrollBoxOptions = new QScrollArea(tsOptions);
    ScrollBoxOptions->setObjectName("ScrollBoxOptions");
    ScrollBoxOptions->setFrameShape(QFrame::NoFrame);
    // The content widget is still empty here. Being resizable, it follows the width of the scroll
    // area and grows as FormCreate adds the check boxes.
    ScrollBoxOptions->setWidgetResizable(true);
    // The longest captions are wider than the window; they can be scrolled into view.
    ScrollBoxOptions->setHorizontalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    // The check boxes are created below this scroll area and inherit the smaller font from it.
    ScrollBoxOptions->setFont(Tahoma(11));
    ScrollBoxOptions->verticalScrollBar()->setTracking(true);
    auto* boxes = new QWidget;
    boxes->setObjectName("ScrollBoxOptionsContent");
    boxes->setAutoFillBackground(true);
    QPalette white = boxes->palette();
    white.setColor(QPalette::Window, Qt::white);
    boxes->setPalette(white);
    // FormCreate fetches this layout back from the content widget and casts it to QVBoxLayout
    // without a check, so the two places must agree on its type.
    auto* boxLayout = new QVBoxLayout(boxes);
    boxLayout->setContentsMargins(8, 0, 8, 4);
    boxLayout->setSpacing(0);
    ScrollBoxOptions->setWidget(boxes);
    // The stretch gives all spare height to the options, while the row of buttons keeps its own
    // height.
    optLayout->addWidget(ScrollBoxOptions, 1);

    PnBottom = new QWidget(tsOptions);
    PnBottom->setObjectName("PnBottom");
    PnBottom->setAutoFillBackground(true);
    PnBottom->setBackgroundRole(QPalette::Window);
    auto* bottom = new QHBoxLayout(PnBottom);
    bottom->setContentsMargins(6, 6, 6, 6);
    BtDefault = new QPushButton("Standard wiederherstellen", PnBottom);
    BtDefault->setObjectName("BtDefault");
    BtDefault->setFixedWidth(194);
    BtOk = new QPushButton("OK", PnBottom);
    BtOk->setObjectName("BtOk");
    BtOk->setDefault(true);
    BtCancel = new QPushButton("Abbrechen", PnBottom);
    BtCancel->setObjectName("BtCancel");
    bottom->addWidget(BtDefault);
    bottom->addStretch(1);
    bottom->addWidget(BtOk);
    bottom->addWidget(BtCancel);
    optLayout->addWidget(PnBottom);
    pctrl->addTab(tsOptions, "Optionen");

    // ---- "Tastenkürzel": not ready, so its tab is not shown ----
    tsHotkeys = new QWidget;
    tsHotkeys->setObjectName("tsHotkeys");
    auto* keysLayout = new QVBoxLayout(tsHotkeys);
    keysLayout->addWidget(new QLabel("folgt in Kürze....", tsHotkeys));
    keysLayout->addStretch(1);
    BtOkKeys = new QPushButton("OK", tsHotkeys);
    BtOkKeys->setObjectName("BtOkKeys");
    keysLayout->addWidget(BtOkKeys, 0, Qt::AlignRight);
    // The page is added and then hidden, so it still takes up an index: "Optionen" is 0, this one
    // 1 and the page on the editor 2.
    pctrl->setTabVisible(pctrl->addTab(tsHotkeys, "Tastenkürzel"), false);

    // ---- the page on the editor component ----
    tsAboutEditor = new QWidget;
    tsAboutEditor->setObjectName("tsAboutEditor");
    auto* aboutLayout = new QVBoxLayout(tsAboutEditor);
    MemoAbout = new QPlainTextEdit(kAboutText, tsAboutEditor);
    MemoAbout->setObjectName("MemoAbout");
    MemoAbout->setReadOnly(true);
    aboutLayout->addWidget(MemoAbout, 1);
    LinkLabelAbout1 = LinkLabel(kLinkQScintilla, "QScintilla bei Riverbank Computing", tsAboutEditor);
    LinkLabelAbout1->setObjectName("LinkLabelAbout1");
    LinkLabelAbout2 = LinkLabel(kLinkScintilla, "Scintilla", tsAboutEditor);
    LinkLabelAbout2->setObjectName("LinkLabelAbout2");
    aboutLayout->addWidget(LinkLabelAbout1);
    aboutLayout->addWidget(LinkLabelAbout2);
    BtOkAbout = new QPushButton("OK", tsAboutEditor);
    BtOkAbout->setObjectName("BtOkAbout");
    aboutLayout->addWidget(BtOkAbout, 0, Qt::AlignRight);
    pctrl->addTab(tsAboutEditor, "about QScintilla");

    AcClose2 = new QAction("AcClose", this);
    AcClose2->setObjectName("AcClose2");
    // This is a plain QWidget and not a QDialog, so Esc does nothing by itself. The shortcut works
    // only because the action is also added to the window.
    AcClose2->setShortcut(Qt::Key_Escape);
    AcClose2->setShortcutContext(Qt::WindowShortcut);
    addAction(AcClose2);

    connect(BtOk, &QPushButton::clicked, this, &TfrmVexoEditorOptions::BtOkClick);
    connect(BtDefault, &QPushButton::clicked, this, &TfrmVexoEditorOptions::BtDefaultClick);
    connect(BtCancel, &QPushButton::clicked, this, &TfrmVexoEditorOptions::BtCancelClick);
    connect(BtOkKeys, &QPushButton::clicked, this, &TfrmVexoEditorOptions::BtOkKeysClick);
    connect(BtOkAbout, &QPushButton::clicked, this, &TfrmVexoEditorOptions::BtOkAboutClick);
    connect(AcClose2, &QAction::triggered, this, &TfrmVexoEditorOptions::AcClose2Execute);
    // Both labels share one slot, since the signal brings along the address of the link that was
    // clicked.
    connect(LinkLabelAbout1, &QLabel::linkActivated, this, &TfrmVexoEditorOptions::LinkLabelAbout1LinkClick);
    connect(LinkLabelAbout2, &QLabel::linkActivated, this, &TfrmVexoEditorOptions::LinkLabelAbout1LinkClick);
    // This comes last because it needs the finished tab widget and the layout inside the scroll
    // area.
    FormCreate();
}

TfrmVexoEditorOptions::~TfrmVexoEditorOptions() = default;

// One number ties everything together: i is the index into EditorOptionInfos, the position in the
// option set and the value of the TEditorOption. For i = 3 the box is named cbox3, shows caption
// 3, is ticked if the defaults contain 3, and is stored under that option. A new option must
// therefore have the same place in the table and in the enumeration.
void TfrmVexoEditorOptions::FormCreate()
{
    FlattenPageControl(pctrl);
    auto* boxLayout = static_cast<QVBoxLayout*>(ScrollBoxOptions->widget()->layout());
    const TEditorOptions defaults = DefaultEditorOptions();
    for (int i = 0; i < kEditorOptionCount; ++i) {
        auto* box = new QCheckBox(QString::fromUtf8(EditorOptionInfos[i].caption), ScrollBoxOptions->widget());
        box->setObjectName(QString::asprintf("cbox%d", i));
        box->setContentsMargins(0, 4, 0, 0);
        box->setChecked(defaults.test(i));
        boxLayout->addWidget(box);
        Options[static_cast<TEditorOption>(i)] = box;
    }
    // The stretch at the end takes the spare height; without it the boxes would be spread over the
    // whole area.
    boxLayout->addStretch(1);
}

void TfrmVexoEditorOptions::showEvent(QShowEvent* e)
{
    QWidget::showEvent(e);
    // Show events come each time the window is opened, but size and place are set only at the
    // first, so later changes by the user survive hiding.
    if (placed)
        return;
    placed = true;
    // A small screen gets a smaller window (its options scroll), with room left for a title bar.
    if (QScreen* sc = screen()) {
        // An available area of 800 x 400 leaves 780 x 360; the window of 562 x 387 is too high for
        // that and becomes 562 x 360. boundedTo takes the smaller value for each side separately.
        const QSize room = sc->availableGeometry().size() - QSize(20, 40);
        if (width() > room.width() || height() > room.height())
            resize(size().boundedTo(room));
    }
    // Centred on the main window the first time; later it stays where the learner put it.
    if (QWidget* main = parentWidget() ? parentWidget()->window() : nullptr) {
        const QRect g = main->frameGeometry();
        // Uses the size after any shrinking above. With the main window centred at (600, 400) and
        // a size of 562 x 387, the corner goes to (319, 207).
        move(g.center() - QPoint(width() / 2, height() / 2));
    }
}

// Gives null for an option that has no check box. The lookup uses find because operator[] would
// add an empty entry to the map.
QCheckBox* TfrmVexoEditorOptions::Box(TEditorOption o) const
{
    auto it = Options.find(o);
    return it == Options.end() ? nullptr : it->second;
}

// The pointer is kept but not owned, and BtOkClick uses it again, so the editor must stay alive as
// long as it is set here. If no options object is found for the editor, the check boxes keep what
// they showed before.
void TfrmVexoEditorOptions::SetEditor(QsciScintilla* editor)
{
    iEditor = editor;
    if (TVexoEditorOptions* eo = TVexoEditorOptions::Of(editor))
        Load(eo->Options());
}

void TfrmVexoEditorOptions::Load(const TEditorOptions& options)
{
    for (const auto& [o, box] : Options)
        box->setChecked(options.test(o));
}

// Starts from a fresh set, so the result speaks only for options that have a check box; BtOkClick
// instead starts from the set of the editor.
TEditorOptions TfrmVexoEditorOptions::Checked() const
{
    TEditorOptions o;
    for (const auto& [opt, box] : Options)
        o.set(opt, box->isChecked());
    return o;
}

// Changes only the ticks. The editor and the settings file get the defaults when OK is clicked,
// and leaving the window otherwise leaves both as they were.
void TfrmVexoEditorOptions::BtDefaultClick()
{
    Load(DefaultEditorOptions());
}

// Stores the ticks in the settings file and then applies them to the editor. Without an editor the
// file is still written.
void TfrmVexoEditorOptions::BtOkClick()
{
    TVexoEditorOptions* eo = TVexoEditorOptions::Of(iEditor);
    // Starting from the current set of the editor keeps the value of an option that has no check
    // box.
    TEditorOptions set = eo ? eo->Options() : TEditorOptions();
    for (const auto& [o, box] : Options)
        set.set(o, box->isChecked());
    TIniFile ini(SettingsFilePath());
    // The result is only remembered here: the editor takes the new options even if writing failed,
    // which is what the message below tells the user.
    const bool written = WriteEditorOptions(ini, set);
    if (eo)
        eo->setOptions(set);
    hide();
    if (!written && FaultBox)
        FaultBox(QString("Die Editor-Optionen konnten nicht in \"%1\" gespeichert werden. "
                         "Sie gelten nur bis zum Ende dieser Sitzung.")
                     .arg(ini.FileName()));
}

// The ticks are not reset here; they show the options of the editor again after the next
// SetEditor.
void TfrmVexoEditorOptions::BtCancelClick()
{
    hide();
}

void TfrmVexoEditorOptions::BtOkKeysClick()
{
    hide();
}

void TfrmVexoEditorOptions::BtOkAboutClick()
{
    hide();
}

// Esc acts like "Abbrechen": ticks that were changed are neither applied nor stored.
void TfrmVexoEditorOptions::AcClose2Execute()
{
    hide();
}

void TfrmVexoEditorOptions::LinkLabelAbout1LinkClick(const QString& link)
{
    QDesktopServices::openUrl(QUrl(link));
}
