// TVexoSearch: search and replace in the IDE's editor, with the options and histories of the run.
#include "uVexoSearch.h"

#include <algorithm>
#include <vector>

#include <QMessageBox>
#include <QRegularExpression>
#include <Qsci/qsciscintilla.h>

#include "fDlgConfirmReplace.h"
#include "fDlgReplaceText.h"
#include "fDlgSearchText.h"

namespace {

// Runs search and replace over a Scintilla editor, one line of text at a time. RunSearch is where
// the dialog path and the find-next path meet; it reports failures and leaves the matching to
// SearchReplace, which selects one hit or replaces hits in a range. Dialog values live in the gb
// and gs fields, so find next can go on from them without a dialog. foundStart/foundEnd and
// scopeStart/scopeEnd are byte positions carried from one search to the next, and the textChanged
// handler forgets them unless editing is set. Positions are converted between editor bytes and
// UTF-16 columns by BytePos and PtOf.
const char* const kNotFound = "Suchtext nicht gefunden!";
const char* const kBeginReached = "Anfang des Dokuments erreicht!";
const char* const kEndReached = "Ende des Dokuments erreicht!";

// A place in the text: 0-based line and character (UTF-16) index in it.
struct TPt {
    int line = 0;
    int ch = 0;
};

long Sci(QsciScintilla* ed, unsigned int msg, unsigned long w = 0, long l = 0)
{
    return ed->SendScintilla(msg, w, l);
}

// Line L without its line break.
QString LineText(QsciScintilla* ed, int line)
{
    // The loop takes off "\r\n" as well as a lone "\n" or "\r", so the size of the result is the
    // column of the line's end.
    QString t = ed->text(line);
    while (t.endsWith('\n') || t.endsWith('\r'))
        t.chop(1);
    return t;
}

// The editor works in UTF-8 byte positions; the search in characters of a line.
int BytePos(QsciScintilla* ed, int line, int ch, const QString& text)
{
    // Only the part left of the column is encoded. For column 2 in "für", "fü" gives 3 bytes, so
    // the result is the line start plus 3. The text passed in must equal the editor's current
    // line, or the byte count is off.
    return static_cast<int>(Sci(ed, QsciScintilla::SCI_POSITIONFROMLINE, static_cast<unsigned long>(line))) +
           static_cast<int>(text.left(ch).toUtf8().size());
}

// The inverse of BytePos: the line's bytes up to the position are decoded again and counted. Three
// bytes into "für" give "fü", thus column 2.
TPt PtOf(QsciScintilla* ed, int pos)
{
    TPt p;
    p.line = static_cast<int>(Sci(ed, QsciScintilla::SCI_LINEFROMPOSITION, static_cast<unsigned long>(pos)));
    const int start = static_cast<int>(Sci(ed, QsciScintilla::SCI_POSITIONFROMLINE, static_cast<unsigned long>(p.line)));
    p.ch = static_cast<int>(QString::fromUtf8(ed->text(p.line).toUtf8().left(pos - start)).size());
    return p;
}

// Strict order: equal places are not before each other, which the clamping in SearchReplace relies
// on.
bool Before(const TPt& a, const TPt& b)
{
    return a.line < b.line || (a.line == b.line && a.ch < b.ch);
}

// One engine for both kinds: a plain text is a pattern of its escaped characters. Whole words are
// matches with no word character right before or after them.
QRegularExpression MakePattern(const QString& text, bool regex, bool wholeWords, bool caseSensitive)
{
    // Escaping makes "a.b" match just these three characters, while as a regular expression the
    // dot would match another character too.
    QString pattern = regex ? text : QRegularExpression::escape(text);
    // The inner group keeps alternatives together: without it "a|b" would test the left edge for a
    // and the right edge for b alone. Lookarounds are used because \b after "C++" would demand a
    // word character behind the plus sign.
    if (wholeWords)
        pattern = "(?<!\\w)(?:" + pattern + ")(?!\\w)";
    // With Unicode properties \w covers letters such as ü, so "T" is no whole word in "Tür".
    QRegularExpression::PatternOptions opts = QRegularExpression::UseUnicodePropertiesOption;
    if (!caseSensitive)
        opts |= QRegularExpression::CaseInsensitiveOption;
    return QRegularExpression(pattern, opts);
}

// The replacement of a regular-expression match: $0..$9, ${n} and $& stand for groups, a
// backslash takes the next character as it is.
QString Substitute(const QString& tmpl, const QRegularExpressionMatch& m)
{
    QString out;
    // One pass from left to right; text taken from a group goes to the output and is not scanned
    // again for $ or backslashes.
    for (qsizetype i = 0; i < tmpl.size(); ++i) {
        const QChar c = tmpl[i];
        if (c == '\\' && i + 1 < tmpl.size()) {
            // "\$1" thus yields the characters "$1". A backslash at the very end has nothing to
            // take and is copied itself.
            out += tmpl[++i];
        } else if (c == '$' && i + 1 < tmpl.size() && tmpl[i + 1].isDigit()) {
            // One digit is read: "$12" is group 1 followed by the character 2, and group 12 needs
            // "${12}". A group that does not exist or took no part in the match adds nothing.
            out += m.captured(tmpl[++i].digitValue());
        } else if (c == '$' && i + 1 < tmpl.size() && tmpl[i + 1] == '&') {
            out += m.captured(0);
            ++i;
        } else if (c == '$' && i + 1 < tmpl.size() && tmpl[i + 1] == '{') {
            // Without a closing brace or with something other than a number inside, as in "${x}",
            // ok stays false and the $ is copied as text; the rest then follows character by
            // character.
            const qsizetype close = tmpl.indexOf('}', i + 2);
            bool ok = false;
            const int n = close > 0 ? tmpl.mid(i + 2, close - i - 2).toInt(&ok) : 0;
            if (ok) {
                out += m.captured(n);
                i = close;
            } else {
                out += c;
            }
        } else {
            out += c;
        }
    }
    return out;
}

}  // namespace

TVexoSearch::TVexoSearch(QsciScintilla* ed, QWidget* win, QObject* parent)
    : QObject(parent), editor(ed), window(win)
{
    setObjectName("search");
    // The window is looked up when the message is shown, not here, since the QPointer may have
    // become null by then; the editor is the parent in that case.
    ShowMessage = [this](const QString& msg) {
        QMessageBox::information(window ? window.data() : editor, "Information", msg);
    };
    // Edits by other hands make the remembered occurrence and scope meaningless.
    connect(editor, &QsciScintilla::textChanged, this, [this] {
        // Replacements made by SearchReplace raise the same signal. Without this test the first of
        // them would wipe the scope that is still being worked on.
        if (!editing)
            foundStart = foundEnd = scopeStart = scopeEnd = -1;
    });
}

TVexoSearch::~TVexoSearch() = default;

QString TVexoSearch::OneLineSelection() const
{
    int l1 = 0, c1 = 0, l2 = 0, c2 = 0;
    editor->getSelection(&l1, &c1, &l2, &c2);
    // A selection over a line break cannot be a search text, because the matching never crosses
    // lines.
    if (!editor->hasSelectedText() || l1 != l2)
        return QString();
    return editor->selectedText();
}

bool TVexoSearch::SelectionIsLastFound() const
{
    const int s = static_cast<int>(Sci(editor, QsciScintilla::SCI_GETSELECTIONSTART));
    const int e = static_cast<int>(Sci(editor, QsciScintilla::SCI_GETSELECTIONEND));
    // foundStart is -1 while nothing is remembered. Comparing start and end ignores the direction
    // of the selection, which differs between forward and backward searches.
    return foundStart >= 0 && s == foundStart && e == foundEnd;
}

void TVexoSearch::RememberFound(int anchor, int caret)
{
    foundStart = std::min(anchor, caret);
    foundEnd = std::max(anchor, caret);
}

QString TVexoSearch::WordAtCaret() const
{
    int line = 0, index = 0;
    editor->getCursorPosition(&line, &index);
    const QString text = LineText(editor, line);
    // PtOf counts UTF-16 units, the same measure in which text is indexed below.
    const int caret = PtOf(editor, static_cast<int>(Sci(editor, QsciScintilla::SCI_GETCURRENTPOS))).ch;
    auto isWord = [&](qsizetype i) { return i >= 0 && i < text.size() && (text[i].isLetterOrNumber() || text[i] == '_'); };
    // The word grows to both sides, so a caret inside or at either edge of "foo_1" gives the whole
    // "foo_1". With no word character next to the caret the result is empty.
    qsizetype b = caret, e = caret;
    while (isWord(b - 1))
        --b;
    while (isWord(e))
        ++e;
    return text.mid(b, e - b);
}

bool TVexoSearch::FindNextEnabled() const
{
    // The same two sources AcFindNextExecute draws on: a selection within a line or the remembered
    // text.
    return !gsSearchText.isEmpty() || !OneLineSelection().isEmpty();
}

void TVexoSearch::ShowSearchDialog(bool replace)
{
    // A QPointer, because the dialog belongs to the window and can be destroyed with it while its
    // event loop runs.
    QPointer<TTextSearchDialog> dlg = replace ? new TTextReplaceDialog(window) : new TTextSearchDialog(window);
    // Null for the plain search dialog; the replace fields are touched just when it is set.
    auto* rdlg = qobject_cast<TTextReplaceDialog*>(dlg.data());
    dlg->setSearchBackwards(gbSearchBackwards);
    dlg->setSearchCaseSensitive(gbSearchCaseSensitive);
    dlg->setSearchFromCursor(gbSearchFromCaret);
    dlg->setSearchInSelectionOnly(gbSearchSelectionOnly);
    dlg->setSearchRegularExpression(gbSearchRegex);
    dlg->setSearchWholeWords(gbSearchWholeWords);
    dlg->setSearchTextHistory(gsSearchTextHistory);
    // The occurrence this search selected itself stands for the search text, not for a new one.
    const QString sel = SelectionIsLastFound() ? QString() : OneLineSelection();
    if (!sel.isEmpty())
        dlg->setSearchText(sel);
    else if (!gsSearchText.isEmpty())
        dlg->setSearchText(gsSearchText);
    else
        dlg->setSearchText(WordAtCaret());
    if (rdlg) {
        rdlg->setReplaceText(gsReplaceText);
        rdlg->setReplaceTextHistory(gsReplaceTextHistory);
    }
    if (window) {
        const QRect r = window->frameGeometry();
        dlg->move(r.center() - QPoint(dlg->width() / 2, dlg->height() / 2));
    }
    const int result = ExecSearchDialog ? ExecSearchDialog(*dlg) : dlg->exec();
    // The dialog went away while it was running, so there is no answer to read and nothing to
    // delete.
    if (!dlg)
        return;
    if (result == QDialog::Accepted) {
        // The options are taken over on OK alone; Cancel keeps the ones of the last search.
        // Clearing quickSearch lets RunSearch respect the "from caret" option and turns off the
        // wrap-around.
        quickSearch = false;
        gbSearchBackwards = dlg->SearchBackwards();
        gbSearchCaseSensitive = dlg->SearchCaseSensitive();
        gbSearchFromCaret = dlg->SearchFromCursor();
        gbSearchSelectionOnly = dlg->SearchInSelectionOnly();
        gbSearchRegex = dlg->SearchRegularExpression();
        gbSearchWholeWords = dlg->SearchWholeWords();
        gsSearchText = dlg->SearchText();
        gsSearchTextHistory = dlg->SearchTextHistory();
        if (rdlg) {
            gsReplaceText = rdlg->ReplaceText();
            gsReplaceTextHistory = rdlg->ReplaceTextHistory();
        }
    }
    // All answers have been copied out, and the dialog is gone before the search may open a
    // confirmation or message.
    delete dlg.data();
    if (result != QDialog::Accepted)
        return;
    if (Changed)
        Changed();
    if (!gsSearchText.isEmpty())
        RunSearch(replace, gbSearchBackwards);
}

void TVexoSearch::AcFindNextExecute(bool backwards)
{
    const QString sel = OneLineSelection();
    // After a search its own occurrence is selected: F3 goes on with the search text (for a
    // regular expression, the pattern), not with the text that happened to match.
    if (!sel.isEmpty() && !SelectionIsLastFound() && sel != gsSearchText) {
        gsSearchText = sel;
        if (Changed)
            Changed();
    }
    // RunSearch now starts at the caret whatever gbSearchFromCaret says, and wraps around when it
    // finds nothing there.
    quickSearch = true;
    RunSearch(false, backwards);
}

int TVexoSearch::RunSearch(bool replace, bool backwards)
{
    if (gsSearchText.isEmpty() || (replace && editor->isReadOnly()))
        return 0;
    const QRegularExpression re = MakePattern(gsSearchText, gbSearchRegex, gbSearchWholeWords, gbSearchCaseSensitive);
    if (!re.isValid()) {
        ShowMessage(QString("Der Suchtext ist kein gültiger regulärer Ausdruck (Fehler bei Zeichen %1).")
                        .arg(re.patternErrorOffset() + 1));
        return 0;
    }
    const bool entireScope = !quickSearch && !gbSearchFromCaret;
    // A search from the caret covers part of the scope first; the other passes below depend on
    // what it found.
    TOutcome r = SearchReplace(replace, backwards, entireScope);
    // The messages tell that nothing was found: occurrences the user chose to keep are no reason.
    if (r.found > 0 || r.cancelled)
        return replace ? r.replaced : r.found;
    QString msg;
    if (quickSearch) {
        // The second pass covers the whole scope and so finds what lies on the other side of the
        // caret. Inside a remembered selection it wraps within that selection.
        r = SearchReplace(replace, backwards, true);
        if (r.found > 0 || r.cancelled)
            return replace ? r.replaced : r.found;
        msg = kNotFound;
    } else if (entireScope) {
        msg = kNotFound;
    } else if (backwards) {
        msg = kBeginReached;
    } else {
        msg = kEndReached;
    }
    ShowMessage(msg);
    // The selection collapses to its edge in the direction of the search: the start going
    // backwards, the end going forwards.
    const long s = Sci(editor, QsciScintilla::SCI_GETSELECTIONSTART);
    const long e = Sci(editor, QsciScintilla::SCI_GETSELECTIONEND);
    const long at = backwards ? s : e;
    Sci(editor, QsciScintilla::SCI_SETSEL, static_cast<unsigned long>(at), at);
    return 0;
}

TVexoSearch::TOutcome TVexoSearch::SearchReplace(bool replace, bool backwards, bool entireScope)
{
    TOutcome out;
    const QRegularExpression re = MakePattern(gsSearchText, gbSearchRegex, gbSearchWholeWords, gbSearchCaseSensitive);
    const int selS = static_cast<int>(Sci(editor, QsciScintilla::SCI_GETSELECTIONSTART));
    const int selE = static_cast<int>(Sci(editor, QsciScintilla::SCI_GETSELECTIONEND));
    const int lastLine = std::max(0, editor->lines() - 1);
    TPt start;
    TPt end{lastLine, static_cast<int>(LineText(editor, lastLine).size())};
    bool fromCaret = !entireScope;
    bool inScope = false;
    if (gbSearchSelectionOnly) {
        if (SelectionIsLastFound() && scopeStart >= 0) {
            // Going on inside the selection a search started in.
            inScope = true;
        } else if (selS != selE) {
            scopeStart = selS;
            scopeEnd = selE;
            inScope = true;
            // A new selection is searched as a whole, wherever the caret is.
            fromCaret = false;
        }
    }
    if (inScope) {
        // The byte positions become line and column, the form in which matches are compared below.
        start = PtOf(editor, scopeStart);
        end = PtOf(editor, scopeEnd);
    } else {
        scopeStart = scopeEnd = -1;
    }
    // Where the scope ends; replacements in its last line move it.
    TPt scopeLast = end;
    if (fromCaret) {
        // Forwards the search begins after the selection, backwards before it.
        const TPt c = PtOf(editor, backwards ? selS : selE);
        // The caret is clamped into the scope. If it lies behind the scope in a forward search,
        // start becomes equal to end and no non-empty match fits.
        if (backwards)
            end = Before(c, start) ? start : (Before(end, c) ? end : c);
        else
            start = Before(end, c) ? end : (Before(c, start) ? start : c);
    }

    bool prompt = replace;
    bool undoOpen = false;
    int line = backwards ? end.line : start.line;
    for (; backwards ? line >= start.line : line <= end.line; line += backwards ? -1 : 1) {
        // Matches are collected from the line before it is changed, so inserted text is not
        // searched again: replacing "a" by "aa" ends after the original hits.
        QString text = LineText(editor, line);
        std::vector<QRegularExpressionMatch> matches;
        for (auto it = re.globalMatch(text); it.hasNext();)
            matches.push_back(it.next());
        if (backwards)
            std::reverse(matches.begin(), matches.end());
        // Replacements further left move the later occurrences of the line.
        int shift = 0;
        // Example: in "a a a" with "xyz" for "a" the hits are at 0, 2 and 4. After the first
        // replacement shift is 2, so the second is taken at 4. Backwards shift stays 0, as changes
        // then lie to the right of what follows.
        for (const QRegularExpressionMatch& m : matches) {
            const int len = static_cast<int>(m.capturedLength(0));
            const int s = static_cast<int>(m.capturedStart(0)) + shift;
            const int e = s + len;
            // A match must lie wholly inside the scope; one that sticks out at either end is
            // passed over.
            if ((line == start.line && s < start.ch) || (line == end.line && e > end.ch))
                continue;
            // An empty match is a place to insert at, nothing to show.
            if (!replace && len == 0)
                continue;
            // Skipped occurrences count too, which keeps RunSearch from reporting "not found" when
            // the user declined them.
            ++out.found;
            const int bs = BytePos(editor, line, s, text);
            const int be = BytePos(editor, line, e, text);
            if (backwards)
                Sci(editor, QsciScintilla::SCI_SETSEL, static_cast<unsigned long>(be), bs);
            else
                Sci(editor, QsciScintilla::SCI_SETSEL, static_cast<unsigned long>(bs), be);
            Sci(editor, QsciScintilla::SCI_SCROLLRANGE, static_cast<unsigned long>(backwards ? be : bs),
                backwards ? bs : be);
            if (!replace) {
                RememberFound(bs, be);
                return out;
            }
            const TReplaceAction action =
                prompt ? MemoCodeReplaceText(gsSearchText, gsReplaceText, line, s) : raReplace;
            if (action == raCancel) {
                // Replacements already made stay; both loops are left and the undo action is still
                // closed below.
                out.cancelled = true;
                break;
            }
            if (action == raSkip)
                continue;
            // The current occurrence is replaced as well, and the later ones without a question.
            if (action == raReplaceAll)
                prompt = false;
            QString with = gbSearchRegex ? Substitute(gsReplaceText, m) : gsReplaceText;
            // The search works line by line; a replacement never breaks one.
            with.remove('\r').remove('\n');
            // Opened at the first real replacement, so the whole run is undone in one step and a
            // run without replacements adds no undo step.
            if (!undoOpen) {
                editor->beginUndoAction();
                undoOpen = true;
            }
            const QByteArray bytes = with.toUtf8();
            editing = true;
            Sci(editor, QsciScintilla::SCI_SETTARGETRANGE, static_cast<unsigned long>(bs), be);
            editor->SendScintilla(QsciScintilla::SCI_REPLACETARGET, static_cast<unsigned long>(bytes.size()),
                                  bytes.constData());
            editing = false;
            const int after = bs + static_cast<int>(bytes.size());
            Sci(editor, QsciScintilla::SCI_SETSEL, static_cast<unsigned long>(after), after);
            // The copy follows the editor, since BytePos measures the next occurrence of this line
            // in it.
            text = text.left(s) + with + text.mid(e);
            ++out.replaced;
            // Counted in characters, not bytes: "ae" for "ä" adds 1 here although both take 2
            // bytes.
            const int delta = static_cast<int>(with.size()) - len;
            if (!backwards)
                shift += delta;
            if (line == end.line)
                end.ch += delta;
            if (line == scopeLast.line)
                scopeLast.ch += delta;
        }
        if (out.cancelled)
            break;
    }
    if (undoOpen)
        editor->endUndoAction();
    // The end goes back to bytes, so a scope that grew or shrank still ends at the same text.
    if (inScope)
        scopeEnd = BytePos(editor, scopeLast.line, scopeLast.ch, LineText(editor, scopeLast.line));
    return out;
}

TVexoSearch::TReplaceAction TVexoSearch::MemoCodeReplaceText(const QString& ASearch, const QString& AReplace,
                                                             int Line, int Column)
{
    // Replacing a text by itself changes nothing, so the question is spared.
    if (ASearch == AReplace)
        return raSkip;
    const int pos = BytePos(editor, Line, Column, LineText(editor, Line));
    const int x = static_cast<int>(Sci(editor, QsciScintilla::SCI_POINTXFROMPOSITION, 0, pos));
    const int y = static_cast<int>(Sci(editor, QsciScintilla::SCI_POINTYFROMPOSITION, 0, pos));
    const QPoint P = editor->viewport()->mapToGlobal(QPoint(x, y));
    QWidget* ref = window ? window.data() : editor;
    const QRect R(ref->mapToGlobal(QPoint(0, 0)), ref->size());
    // The line's height gives the lower edge of the occurrence, so the dialog gets both its top
    // and its bottom on the screen.
    const int lineHeight = static_cast<int>(Sci(editor, QsciScintilla::SCI_TEXTHEIGHT, static_cast<unsigned long>(Line)));
    TConfirmReplaceDialog* dlg = ConfirmDialog();
    dlg->PrepareShow(R, P.x(), P.y(), P.y() + lineHeight, ASearch);
    const int answer = ExecConfirm ? ExecConfirm(*dlg) : dlg->exec();
    switch (answer) {
    case TConfirmReplaceDialog::mrYes:
        return raReplace;
    case TConfirmReplaceDialog::mrNo:
        return raSkip;
    case TConfirmReplaceDialog::mrYesToAll:
        return raReplaceAll;
    // Closing the window without one of the three answers ends the run.
    default:
        return raCancel;
    }
}

TConfirmReplaceDialog* TVexoSearch::ConfirmDialog()
{
    // Being a QPointer, confirm turns null when the parent destroys the window, and a new one is
    // then made.
    if (!confirm)
        confirm = new TConfirmReplaceDialog(window ? window.data() : editor->window());
    return confirm;
}
