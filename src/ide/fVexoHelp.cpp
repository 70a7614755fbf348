// TFrmVexoHelp: the help window. Its two pages are written once from the sandbox, in a fixed-pitch
// font so that the columns built with blanks line up.
#include "fVexoHelp.h"

#include <algorithm>
#include <string>
#include <vector>

#include <QAbstractTextDocumentLayout>
#include <QAction>
#include <QScrollBar>
#include <QTabWidget>
#include <QTextBlock>
#include <QTextBrowser>
#include <QTextCursor>
#include <QTextEdit>
#include <QHBoxLayout>
#include <QPushButton>
#include <QVBoxLayout>

#include "uFonts.h"
#include "uHelperPageControl.h"
#include "uLanguageGuide.h"
#include "uVcTypes.h"
#include "uVexoCode.h"
#include "uVexoSandbox.h"

namespace {

// Piece() maps these to fonts: a heading is bold and underlined, a name bold, a type italic and a
// description plain.
enum class TStyle { heading, name, type, description };

// Appends pieces at the end of a rich-text box, each in its own style.
class TRichWriter {
public:
    // The box is cleared first, so loading a page again replaces its text instead of adding to it.
    explicit TRichWriter(QTextEdit* box)
    {
        box->clear();
        cursor = QTextCursor(box->document());
        cursor.movePosition(QTextCursor::End);
    }

    // Each piece starts from a new format, so no style runs on into the next. The format names no
    // font family or size, which leaves the fixed-pitch default font of the document in force.
    // Returning the writer lets pieces be chained; endLine returns nothing and so ends the chain.
    TRichWriter& piece(TStyle style, const QString& text)
    {
        QTextCharFormat f;
        f.setFontWeight(style == TStyle::heading || style == TStyle::name ? QFont::Bold : QFont::Normal);
        f.setFontItalic(style == TStyle::type);
        f.setFontUnderline(style == TStyle::heading);
        cursor.insertText(text, f);
        return *this;
    }
    // For UTF-8 text from the interpreter. The length is passed on because a view need not end in
    // a zero. A bare literal would fit both overloads equally well and not compile, which is why
    // callers wrap literals in QString.
    TRichWriter& piece(TStyle style, std::string_view text)
    {
        return piece(style, QString::fromUtf8(text.data(), static_cast<qsizetype>(text.size())));
    }
    // Ends the line; with no pieces before it, this is an empty line.
    void endLine() { cursor.insertBlock(); }

private:
    QTextCursor cursor;
};

// A negative count gives an empty string.
QString Blanks(qsizetype n)
{
    return QString(std::max<qsizetype>(n, 0), ' ');
}

// Counts characters as QString holds them, not bytes: "ä" is two bytes in UTF-8 but takes one
// column, so padding by bytes would shift the text behind it.
qsizetype Length(const std::string& s)
{
    return QString::fromUtf8(s.data(), static_cast<qsizetype>(s.size())).size();
}

QTextEdit* MakeBox(const QString& name)
{
    auto* box = new QTextEdit;
    box->setObjectName(name);
    box->setReadOnly(true);
    // A wrapped line would break the columns, so long lines are scrolled instead.
    box->setLineWrapMode(QTextEdit::NoWrap);
    box->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    box->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    box->setFrameStyle(QFrame::StyledPanel | QFrame::Sunken);
    const QFont courier = DesignFont("Courier New", 13);
    box->setFont(courier);
    box->document()->setDefaultFont(courier);
    return box;
}

}  // namespace

TFrmVexoHelp::TFrmVexoHelp(QWidget* owner) : QWidget(owner, Qt::Window)
{
    setObjectName("FrmVexoHelp");
    setWindowTitle("Hilfe");
    setFont(DesignFont("Tahoma", 13));

    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    pctrl = new QTabWidget;
    pctrl->setObjectName("pctrl");
    layout->addWidget(pctrl);
    rvFunctions = MakeBox("rvFunctions");
    tsFunctions = AddPage(pctrl, "tsFunctions", "Funktionen", rvFunctions, 3);
    rvSyntax = MakeBox("rvSyntax");
    tsSyntax = AddPage(pctrl, "tsSyntax", "Syntax", rvSyntax, 3);
    rvLanguage = new QTextBrowser;
    rvLanguage->setObjectName("rvLanguage");
    rvLanguage->setAccessibleName("Sprache VexoCode");
    rvLanguage->setOpenExternalLinks(true);
    rvLanguage->setFrameStyle(QFrame::StyledPanel | QFrame::Sunken);
    tsLanguage = AddPage(pctrl, "tsLanguage", "Sprache", rvLanguage, 3);
    rvFunctions->setAccessibleName("Funktionen");
    rvSyntax->setAccessibleName("Syntax");
    // The guide does not depend on a sandbox, so it can be loaded here. The other two pages stay
    // empty until Load is called.
    LoadLanguage();
    pctrl->setCurrentIndex(0);
    FlattenPageControl(pctrl);

    // F1 here hides the window again; as F1 in the main window shows it, F1 switches between them.
    AcClose1 = new QAction(this);
    AcClose1->setObjectName("AcClose1");
    AcClose1->setShortcut(Qt::Key_F1);
    AcClose2 = new QAction(this);
    AcClose2->setObjectName("AcClose2");
    AcClose2->setShortcut(Qt::Key_Escape);
    for (QAction* a : {AcClose1, AcClose2}) {
        // The keys work wherever the focus is inside this window, but not while another window is
        // active, so they do not take F1 away from the main window.
        a->setShortcutContext(Qt::WindowShortcut);
        addAction(a);
        connect(a, &QAction::triggered, this, &TFrmVexoHelp::AcClose1Execute);
    }

    // A visible way out besides F1 and Esc.
    auto* row = new QHBoxLayout;
    row->setContentsMargins(6, 4, 6, 6);
    row->addStretch(1);
    BtClose = new QPushButton(QString::fromUtf8("Schließen"));
    BtClose->setObjectName("BtClose");
    BtClose->setToolTip(QString::fromUtf8("Hilfe schließen (F1 oder Esc)"));
    BtClose->setAccessibleName(QString::fromUtf8("Hilfe schließen"));
    connect(BtClose, &QPushButton::clicked, this, &TFrmVexoHelp::AcClose1Execute);
    row->addWidget(BtClose);
    layout->addLayout(row);

    resize(782, 562);
    // The centring uses width() and height(), so it has to follow the resize: with 782 x 562 the
    // corner lies 391 to the left of and 281 above the centre of the owner's window.
    if (owner) {
        QWidget* top = owner->window();
        move(top->frameGeometry().center() - QPoint(width() / 2, height() / 2));
    }
}

TFrmVexoHelp::~TFrmVexoHelp() = default;

// Serves F1, Esc and the button. The help is a window of its own, so the owner's window is raised
// and activated explicitly; otherwise the window system would choose which one comes forward.
void TFrmVexoHelp::AcClose1Execute()
{
    hide();
    if (QWidget* owner = parentWidget()) {
        owner->window()->raise();
        owner->window()->activateWindow();
    }
}

// Lets Qt turn the Markdown into a document and then walks over its blocks once to restyle code
// and headings. Only formats change, so the text stays as the guide has it.
void TFrmVexoHelp::LoadLanguage()
{
    const std::string_view guide = LanguageGuide();
    rvLanguage->setMarkdown(QString::fromUtf8(guide.data(), static_cast<qsizetype>(guide.size())));
    // The examples keep their columns and stand in boxes: the program light, what it prints grey,
    // as the guide describes them. Headings get room above them.
    const QFont code = DesignFont("Courier New", 13);
    QString previous;
    for (QTextBlock b = rvLanguage->document()->begin(); b.isValid(); b = b.next()) {
        QTextBlockFormat bf = b.blockFormat();
        QTextCursor c(b);
        // The Markdown import marks the lines of a code block as non-breakable, and that mark is
        // how they are recognised here. Each line of the code is a text block of its own.
        if (bf.nonBreakableLines()) {
            const QString language = bf.stringProperty(QTextFormat::BlockCodeLanguage);
            // A block without a language gets the name "code", because an empty name in previous
            // means that the last line was not in a box.
            const QString box = language.isEmpty() ? QString("code") : language;
            bf.setBackground(box == "ausgabe" ? QColor(228, 228, 228) : QColor(242, 246, 252));
            bf.setLeftMargin(8);
            bf.setRightMargin(8);
            // Only the first line of a box gets the gap. Two lines of program followed by one of
            // "ausgabe" get it on the first and the third line; a gap on every line would tear the
            // box into strips.
            if (box != previous)
                bf.setTopMargin(6);
            c.setBlockFormat(bf);
            c.select(QTextCursor::BlockUnderCursor);
            QTextCharFormat f;
            f.setFont(code);
            // Merging sets just the font and keeps the other character properties from the import.
            c.mergeCharFormat(f);
            previous = box;
            continue;
        }
        // Ordinary text ends the box, so the next one gets its top gap even if it has the same
        // language.
        previous.clear();
        if (bf.headingLevel() > 0) {
            bf.setTopMargin(bf.headingLevel() <= 2 ? 16 : 10);
            bf.setBottomMargin(4);
            c.setBlockFormat(bf);
        }
    }
    rvLanguage->moveCursor(QTextCursor::Start);
}

// The words in the table must be in lower case, as the word is lowered before the search: "While"
// becomes "while" and leads to "Schleifen". The headings must match the start of a heading in the
// guide, because ShowSection looks for them there. An unknown word gives an empty string.
QString TFrmVexoHelp::SectionOf(const QString& word)
{
    // Keywords and operator words are read in any letter case here: the learner who writes
    // "While" wants the loops as well.
    static const QList<QPair<QStringList, QString>> sections = {
        {{"if", "elseif", "else", "endif"}, "Entscheidungen"},
        {{"while", "endwhile"}, "Schleifen"},
        {{"function", "endfunction", "result"}, "Funktionen"},
        {{"ref"}, "Wertparameter und ref-Parameter"},
        {{"exit"}, "exit"},
        {{"div"}, "Rechnen"},
        {{"and", "or", "not"}, "Logik"},
        {{"int", "float", "string", "bool", "key", "void"}, "Typen"},
        {{"true", "false", "knone", "kleft", "kright", "kdown", "krotate"}, "Werte schreiben"},
    };
    const QString w = word.toLower();
    for (const auto& [words, heading] : sections)
        if (words.contains(w))
            return heading;
    return QString();
}

// Returns false if the word has no section or the guide has no such heading; in both cases the
// page and its position stay unchanged.
bool TFrmVexoHelp::ShowSection(const QString& word)
{
    const QString heading = SectionOf(word);
    if (heading.isEmpty())
        return false;
    // The first heading of the guide's second level that starts so; the built-in list has a
    // "Funktionen" of its own one level lower.
    for (QTextBlock b = rvLanguage->document()->begin(); b.isValid(); b = b.next()) {
        const int level = b.blockFormat().headingLevel();
        // Ordinary text has heading level 0 and drops out here. Comparing only the start lets a
        // heading in the guide go on after the words in the table.
        if (level < 2 || level > 3 || !b.text().startsWith(heading))
            continue;
        if (heading == "Funktionen" && level != 2)
            continue;
        pctrl->setCurrentWidget(tsLanguage);
        QTextCursor c(b);
        rvLanguage->setTextCursor(c);
        const qreal top = rvLanguage->document()->documentLayout()->blockBoundingRect(b).top();
        // Setting the cursor scrolls only until the heading is visible, perhaps at the lower edge.
        // This puts its top at the top of the view, or as near as the end of the text allows.
        rvLanguage->verticalScrollBar()->setValue(static_cast<int>(top));
        return true;
    }
    return false;
}

// Both pages are cleared before they are written, so this may be called again. Only the list of
// functions depends on the sandbox.
void TFrmVexoHelp::Load(vexo::TVexoSandBox& sb)
{
    LoadSyntax();
    LoadFunctions(sb);
}

// Builds the page from the tables below and from the type tables of the interpreter, so a type
// added there appears here without further work.
void TFrmVexoHelp::LoadSyntax()
{
    TRichWriter w(rvSyntax);
    w.piece(TStyle::heading, QString("Vergleichsoperatoren:")).endLine();
    w.endLine();
    // The blanks belong to the pieces: each operator is filled up to four characters so that the
    // meanings start in one column.
    static const char* const compare[][2] = {{"<=  ", "kleiner gleich"}, {">=  ", "grösser gleich"},
                                             {"==  ", "gleich"},         {"<>  ", "ungleich"},
                                             {"<   ", "kleiner"},        {">   ", "grösser"}};
    for (const auto& row : compare) {
        w.piece(TStyle::name, QString::fromUtf8(row[0])).piece(TStyle::description, QString::fromUtf8(row[1]));
        w.endLine();
    }
    w.endLine();
    w.piece(TStyle::heading, QString("Operatoren:")).endLine();
    w.endLine();
    // Operator pieces are four characters wide, type pieces six.
    static const char* const operators[][3] = {
        {"+   ", "int   ", "Addition / Stringkonkat"}, {"-   ", "int   ", "Substraktion"},
        {"*   ", "int   ", "Multiplikation"},          {"/   ", "float ", "Division"},
        {"div ", "int   ", "ganzzahlige Division"},    {"%   ", "int   ", "Restdivision"},
        {"or  ", "bool  ", "oder"},                    {"and ", "bool  ", "und"},
        {"not ", "bool  ", "unäreres nicht"}};
    for (const auto& row : operators) {
        w.piece(TStyle::name, QString::fromUtf8(row[0]))
            .piece(TStyle::type, QString::fromUtf8(row[1]))
            .piece(TStyle::description, QString::fromUtf8(row[2]));
        w.endLine();
    }
    w.endLine();
    w.piece(TStyle::type, QString("Operatoren sind nach Bindung aufsteigend sortiert")).endLine();
    w.endLine();
    w.piece(TStyle::heading, QString("Typen:")).endLine();
    w.endLine();
    // The range texts start in one column, one blank after the longest type name.
    qsizetype longest = 0;
    // The lengths are in bytes, which equal columns as long as type names are plain ASCII.
    for (std::string_view n : vexo::TypeNames)
        longest = std::max(longest, static_cast<qsizetype>(n.size()));
    // TypeNames and TypeRanges are read with the same index, so their order must agree. If the
    // longest name has 6 characters, a name of 3 is followed by 6 - 3 + 1 = 4 blanks and the
    // longest by 1, and both ranges start in the same column.
    for (int i = 0; i < vexo::TypeCount; ++i) {
        const std::string_view n = vexo::TypeNames[static_cast<size_t>(i)];
        const std::string_view r = vexo::TypeRanges[static_cast<size_t>(i)];
        w.piece(TStyle::name, n)
            .piece(TStyle::description,
                   Blanks(longest - static_cast<qsizetype>(n.size()) + 1) +
                       QString::fromUtf8(r.data(), static_cast<qsizetype>(r.size())));
        w.endLine();
    }
    rvSyntax->moveCursor(QTextCursor::Start);
}

void TFrmVexoHelp::LoadFunctions(vexo::TVexoSandBox& sb)
{
    // A scratch program holds what the sandbox registers; the learner's program has no say here.
    vexo::TProgram scratch;
    sb.AddFunctions(scratch);
    // These pointers refer to functions held by the scratch program, so they must not be kept
    // beyond this method.
    std::vector<const vexo::TFunction*> functions, values;
    vexo::TFunctionList& fl = scratch.FunctionList();
    for (int i = 0; i < fl.Count(); ++i) {
        const vexo::TFunction* f = fl.GetItems(i);
        // What returns a value and takes no parameters is listed as an environment variable;
        // everything else, including a void function without parameters, counts as a function.
        if (f->ReturnType() == vexo::TType::void_ || f->Parameter().Count() > 0)
            functions.push_back(f);
        else
            values.push_back(f);
    }
    // The widest caption in characters, or 0 for an empty list, which then shows just its heading.
    auto widest = [](const std::vector<const vexo::TFunction*>& list) {
        qsizetype w = 0;
        for (const vexo::TFunction* f : list)
            w = std::max(w, Length(f->Caption()));
        return w;
    };

    TRichWriter w(rvFunctions);
    w.piece(TStyle::heading, QString("Funktionen:")).endLine();
    w.endLine();
    const qsizetype fw = widest(functions);
    for (const vexo::TFunction* f : functions) {
        // The longest caption is followed by 3 blanks; with a widest of 20, a caption of 14 gets 3
        // + 20 - 14 = 9. The comments line up only while Caption() differs in length from the
        // pieces written here by the same amount for each function, so a change to this layout
        // must keep that.
        w.piece(TStyle::name, " " + f->Name() + f->Parameter().Caption() + ": ")
            .piece(TStyle::type, vexo::TypeName(f->ReturnType()))
            .piece(TStyle::description, Blanks(3 + fw - Length(f->Caption())) + QString::fromStdString(f->Comment()));
        w.endLine();
    }
    w.endLine();
    w.piece(TStyle::heading, QString("Umgebungsvariablen:")).endLine();
    w.endLine();
    // This list has its own width, so a long function above does not push these comments to the
    // right.
    const qsizetype vw = widest(values);
    for (const vexo::TFunction* f : values) {
        w.piece(TStyle::type, vexo::TypeName(f->ReturnType()))
            .piece(TStyle::name, " " + f->Name())
            .piece(TStyle::description, Blanks(3 + vw - Length(f->Caption())) + QString::fromStdString(f->Comment()));
        w.endLine();
    }
    // Shows the page from its first line.
    rvFunctions->moveCursor(QTextCursor::Start);
}
