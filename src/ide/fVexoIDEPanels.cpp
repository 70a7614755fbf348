// TfrmVexoIDE: what the window adds to its panels: the lines their entries lead to, the variables
// under the mouse, the calls the variable view names, the breakpoint commands.
#include <algorithm>

#include <QRegularExpression>
#include <QToolTip>
#include <Qsci/qsciscintilla.h>

#include "fVexoIDE.h"
#include "uBreakpointList.h"
#include "uMessageLog.h"
#include "uStopOnPage.h"
#include "uVarPanel.h"
#include "uVcTypes.h"
#include "uVexoCode.h"
#include "uVexoDebugSyneditPlugin.h"
#include "uVexoVM.h"

namespace {
// A value of up to 64 MiB is cut before it becomes a QString.
constexpr std::size_t kMaxShownValueBytes = 1000;
}  // namespace

void TfrmVexoIDE::AddMessage(const QString& text)
{
    messageLog->Add(text);
}

// Takes a line counted from 1, as GotoLine and the red mark do. Typing can continue at once,
// because the editor gets the focus even when the caret did not have to move.
void TfrmVexoIDE::ShowListedLine(int line)
{
    redMarkedLine = line;
    GotoLine(line);
    // GotoLine does nothing when the caret already stands on the line, so the new red mark needs
    // its own repaint to show.
    debugPlugin->Repaint();
    // The learner goes on typing where the jump led.
    MemoCode->setFocus(Qt::OtherFocusReason);
}

namespace {
// Whether `pos` of a source line lies inside a text literal.
bool InsideText(const QString& text, qsizetype pos)
{
    // Each quote before `pos` flips the state, so an odd count means inside. In `a = "f(1)" +
    // f(2)` the first f, at 5, has one quote before it and is inside; the second, at 13, has two
    // and is outside.
    bool inside = false;
    for (qsizetype i = 0; i < pos && i < text.size(); ++i)
        if (text[i] == '"')
            inside = !inside;
    return inside;
}
}  // namespace

// Finds the call as the learner wrote it, arguments included, on `callLine`, counted from 0. A
// line outside the text, no call of that name, or parentheses that do not close on the line all
// give the bare name with "()".
QString TfrmVexoIDE::CallText(int callLine, const QString& function) const
{
    const QString fallback = function + "()";
    if (callLine < 0 || callLine >= MemoCode->lines())
        return fallback;
    QString text = MemoCode->text(callLine);
    // The lookbehind refuses the tail of a longer name: `add` is not found in `readd(1)`. With
    // Unicode properties an umlaut before the name counts as a letter too. The name is escaped so
    // that it matches literally.
    const QRegularExpression call("(?<![\\w])" + QRegularExpression::escape(function) + "\\s*\\(",
                                  QRegularExpression::UseUnicodePropertiesOption);
    for (auto it = call.globalMatch(text); it.hasNext();) {
        const QRegularExpressionMatch m = it.next();
        if (InsideText(text, m.capturedStart()))
            continue;
        int depth = 0;
        bool inText = false;
        // Starts on the opening parenthesis itself, the last character of the match, so depth is 1
        // after the first pass. For `add(f(1), 2)` it goes 1, 2, 1, 0 and the whole call is
        // returned. Parentheses inside a text literal do not count.
        for (qsizetype j = m.capturedEnd() - 1; j < text.size(); ++j) {
            const QChar c = text[j];
            if (c == '"')
                inText = !inText;
            else if (!inText && c == '(')
                ++depth;
            else if (!inText && c == ')' && --depth == 0)
                return text.mid(m.capturedStart(), j + 1 - m.capturedStart());
        }
    }
    return fallback;
}

void TfrmVexoIDE::VarViewHeadingClicked(int row, bool fold)
{
    varPanel->HeadingClicked(row, fold);
}

int TfrmVexoIDE::FrameMarkedLine() const
{
    return debugPlugin->FrameLine();
}

// Builds "name (type) = value" for a line counted from 1, or an empty text when there is nothing
// to show. First it finds the function around the line, then the variable in that function's
// frame, and last the declaration that supplies the type.
QString TfrmVexoIDE::VariableHoverText(int line, const QString& name)
{
    if (session->State() != vexo::TRunState::paused || name.isEmpty() || line < 1 || !session->Program())
        return QString();
    // The function whose body holds the line: the nearest header above, unless an endfunction
    // comes first.
    static const QRegularExpression header("^\\s*function\\s+([A-Za-z_]\\w*)",
                                           QRegularExpression::CaseInsensitiveOption);
    static const QRegularExpression footer("^\\s*endfunction\\b", QRegularExpression::CaseInsensitiveOption);
    QString function;
    // The search begins on the line itself, so a function's header line already belongs to the
    // function.
    for (int i = std::min(line, MemoCode->lines()) - 1; i >= 0; --i) {
        const QString text = MemoCode->text(i);
        if (const auto m = header.match(text); m.hasMatch()) {
            function = m.captured(1);
            break;
        }
        // The line itself is exempt: with the mouse on the endfunction line, its variables still
        // belong to the function that ends there.
        if (i < line - 1 && footer.match(text).hasMatch())
            break;
    }
    const std::string wanted = name.toStdString();
    std::string value;
    bool found = false;
    const vexo::TDeclaration* decl = nullptr;
    if (session->HasFrames()) {
        session->Frames(frameViews);
        // The innermost active call of that function; the program for a line outside every function.
        for (const vexo::TFrameView& f : frameViews) {
            const bool match = function.isEmpty() ? f.function == nullptr
                                                  : f.function && f.function->Name() == function.toStdString();
            if (!match)
                continue;
            for (const vexo::TVarView& v : f.vars)
                if (v.name == wanted) {
                    value = v.value;
                    found = true;
                    break;
                }
            if (f.function) {
                auto* fn = const_cast<vexo::TFunction*>(f.function);
                decl = fn->Return() && fn->Return()->Name() == wanted ? fn->Return() : fn->FindDeclaration(wanted);
            }
            // Stops at the first matching frame even if the variable was not in it; an outer call
            // of a recursive function must not lend its value.
            break;
        }
    } else {
        // The tree walker knows no frames: the first live variable of that name.
        session->Variables(varViews);
        for (const vexo::TVarView& v : varViews)
            if (v.name == wanted) {
                value = v.value;
                found = true;
                break;
            }
    }
    if (!found)
        return QString();
    // Reached without a declaration for a line outside every function; the type then comes from
    // the program's own declarations. Without any declaration the text simply omits the type.
    if (!decl && function.isEmpty())
        decl = ParsedProgram()->FindDeclaration(wanted);
    QString text = name;
    if (decl) {
        const std::string_view type = vexo::TypeName(decl->ValueType());
        // The size is passed along because a string_view need not end in a zero byte.
        text += " (" + QString::fromUtf8(type.data(), static_cast<qsizetype>(type.size())) + ")";
    }
    return text + " = " + CutText(value, kMaxShownValueBytes);
}

void TfrmVexoIDE::VariableHover(int position, int x, int y)
{
    if (session->State() != vexo::TRunState::paused || position < 0)
        return;
    const QPoint at(x, y);
    const QString word = MemoCode->wordAtPoint(at);
    // QScintilla counts lines from 0 and gives -1 where there is none; the 1 added below turns
    // that into 0, which VariableHoverText answers with an empty text.
    const int line = MemoCode->lineAt(at);
    const QString text = VariableHoverText(line + 1, word);
    if (!text.isEmpty())
        QToolTip::showText(MemoCode->viewport()->mapToGlobal(at), text, MemoCode->viewport());
}

void TfrmVexoIDE::SetStopOn(vexo::TRunEvent event, bool on, const QString& name)
{
    stopOnPage->SetStopOn(event, on, name);
}

// ---- breakpoints ----

void TfrmVexoIDE::AcAddBreakExecute()
{
    // The caret's line is counted from 0 and the breakpoint list's from 1, hence the 1 added when
    // it is handed over.
    int line = 0, index = 0;
    MemoCode->getCursorPosition(&line, &index);
    breakpointList->Add(line + 1);
}

void TfrmVexoIDE::AcRemoveBreakExecute()
{
    int line = 0, index = 0;
    MemoCode->getCursorPosition(&line, &index);
    breakpointList->RemoveChosenOr(line + 1);
}

void TfrmVexoIDE::MemoCodeGutterClick(int line)
{
    breakpointList->Toggle(line);
}

void TfrmVexoIDE::lBoxBreaksDblClick()
{
    breakpointList->ShowChosen();
}

void TfrmVexoIDE::GotoLine(int line)
{
    int caretLine = 0, index = 0;
    MemoCode->getCursorPosition(&caretLine, &index);
    // A caret already on the line keeps its column. Lines below 1 mean no place to go and are
    // ignored.
    if (line >= 1 && caretLine != line - 1) {
        MemoCode->setCursorPosition(line - 1, 0);
        MemoCode->ensureLineVisible(line - 1);
    }
}
