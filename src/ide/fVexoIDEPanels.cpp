// TfrmVexoIDE: the error list, the variable view and the breakpoint commands.
#include <algorithm>
#include <bit>
#include <functional>

#include <QComboBox>
#include <QListWidget>
#include <QRegularExpression>
#include <QToolTip>
#include <QTreeWidget>
#include <QTabWidget>
#include <Qsci/qsciscintilla.h>

#include "fVexoIDE.h"
#include "uMessageLog.h"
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

void TfrmVexoIDE::AddError(const QString& text, int line)
{
    auto* item = new QListWidgetItem(text);
    item->setData(Qt::UserRole, line);
    lBoxErrors->addItem(item);
    PctrlMsg->setCurrentWidget(tsErrors);
    PctrlMsg->setTabText(PctrlMsg->indexOf(tsErrors), QString("Fehler (%1)").arg(lBoxErrors->count()));
}

void TfrmVexoIDE::AddErrors(const std::vector<std::pair<QString, int>>& list)
{
    for (const auto& [text, line] : list) {
        auto* item = new QListWidgetItem(text);
        item->setData(Qt::UserRole, line);
        lBoxErrors->addItem(item);
    }
    PctrlMsg->setCurrentWidget(tsErrors);
    PctrlMsg->setTabText(PctrlMsg->indexOf(tsErrors), QString("Fehler (%1)").arg(lBoxErrors->count()));
}

void TfrmVexoIDE::lBoxErrorsDblClick()
{
    const int i = lBoxErrors->currentRow();
    if (lBoxErrors->count() == 0 || i < 0 || i >= lBoxErrors->count())
        return;
    const int line = lBoxErrors->item(i)->data(Qt::UserRole).toInt();
    if (line <= 0)
        return;
    redMarkedLine = line;
    GotoLine(line);
    debugPlugin->Repaint();
    // The learner goes on typing where the jump led.
    MemoCode->setFocus(Qt::OtherFocusReason);
}

namespace {
// The entry of a watched value on "Anhalten bei" keeps its name here.
constexpr int kFrameKeyRole = Qt::UserRole + 1;

// Whether `pos` of a source line lies inside a text literal.
bool InsideText(const QString& text, qsizetype pos)
{
    bool inside = false;
    for (qsizetype i = 0; i < pos && i < text.size(); ++i)
        if (text[i] == '"')
            inside = !inside;
    return inside;
}
}  // namespace

QString TfrmVexoIDE::CallText(int callLine, const QString& function) const
{
    const QString fallback = function + "()";
    if (callLine < 0 || callLine >= MemoCode->lines())
        return fallback;
    QString text = MemoCode->text(callLine);
    const QRegularExpression call("(?<![\\w])" + QRegularExpression::escape(function) + "\\s*\\(",
                                  QRegularExpression::UseUnicodePropertiesOption);
    for (auto it = call.globalMatch(text); it.hasNext();) {
        const QRegularExpressionMatch m = it.next();
        if (InsideText(text, m.capturedStart()))
            continue;
        int depth = 0;
        bool inText = false;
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
    for (int i = std::min(line, MemoCode->lines()) - 1; i >= 0; --i) {
        const QString text = MemoCode->text(i);
        if (const auto m = header.match(text); m.hasMatch()) {
            function = m.captured(1);
            break;
        }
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
    if (!decl && function.isEmpty())
        decl = ParsedProgram()->FindDeclaration(wanted);
    QString text = name;
    if (decl) {
        const std::string_view type = vexo::TypeName(decl->ValueType());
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
    const int line = MemoCode->lineAt(at);
    const QString text = VariableHoverText(line + 1, word);
    if (!text.isEmpty())
        QToolTip::showText(MemoCode->viewport()->mapToGlobal(at), text, MemoCode->viewport());
}

// ---- halting on events ----

void TfrmVexoIDE::StopOnChanged()
{
    // The ticked entries go to the session, which halts the run at them.
    unsigned events = 0;
    std::vector<std::string> names;
    for (int i = 0; i < lBoxStopOn->count(); ++i) {
        const QListWidgetItem* item = lBoxStopOn->item(i);
        if (item->checkState() != Qt::Checked)
            continue;
        const int e = item->data(Qt::UserRole).toInt();
        if (e == static_cast<int>(vexo::TRunEvent::valueChanged))
            names.push_back(item->data(kFrameKeyRole).toString().toStdString());
        else
            events |= 1u << e;
    }
    for (unsigned e = 0; e < static_cast<unsigned>(vexo::RunEventCount); ++e)
        if (static_cast<int>(e) != static_cast<int>(vexo::TRunEvent::valueChanged))
            session->SetHaltOn(static_cast<vexo::TRunEvent>(e), (events >> e) & 1u);
    const int ticked = static_cast<int>(std::popcount(events)) + static_cast<int>(names.size());
    session->SetWatched(std::move(names));
    PctrlMsg->setTabText(PctrlMsg->indexOf(tsStopOn),
                         ticked == 0 ? QString("Anhalten bei") : QString("Anhalten bei (%1)").arg(ticked));
}

void TfrmVexoIDE::SetStopOn(vexo::TRunEvent event, bool on, const QString& name)
{
    const int e = static_cast<int>(event);
    const bool value = event == vexo::TRunEvent::valueChanged;
    for (int i = 0; i < lBoxStopOn->count(); ++i) {
        QListWidgetItem* item = lBoxStopOn->item(i);
        if (item->data(Qt::UserRole).toInt() == e && (!value || item->data(kFrameKeyRole).toString() == name)) {
            item->setCheckState(on ? Qt::Checked : Qt::Unchecked);
            return;
        }
    }
    if (!value || !on || name.isEmpty())
        return;
    auto* item = new QListWidgetItem(QString::fromStdString(vexo::RunEventCaption(event, name.toStdString())));
    item->setFlags(Qt::ItemIsEnabled | Qt::ItemIsSelectable | Qt::ItemIsUserCheckable);
    item->setData(Qt::UserRole, e);
    item->setData(kFrameKeyRole, name);
    item->setCheckState(Qt::Checked);
    const bool blocked = lBoxStopOn->blockSignals(true);
    lBoxStopOn->addItem(item);
    lBoxStopOn->blockSignals(blocked);
    lBoxStopOn->setCurrentItem(item);
    StopOnChanged();
}

void TfrmVexoIDE::AddStopOnValue()
{
    const QString name = cbStopOnVar->currentText().trimmed();
    static const QRegularExpression identifier("^[A-Za-z_][A-Za-z0-9_]*$");
    if (!identifier.match(name).hasMatch()) {
        if (InfoBox)
            InfoBox(QMessageBox::Warning, AppCaption(),
                    name.isEmpty() ? QString::fromUtf8("Bitte wähle zuerst eine Variable aus.")
                                   : QString::fromUtf8("„%1“ ist kein Variablenname.").arg(name));
        return;
    }
    SetStopOn(vexo::TRunEvent::valueChanged, true, name);
}

void TfrmVexoIDE::FillStopOnVariables()
{
    QStringList names;
    auto add = [&names](vexo::TCode& code) {
        for (int i = 0; i < code.Declarations().Count(); ++i)
            names << QString::fromStdString(code.Declarations().GetDeclaration(i)->Name());
    };
    if (vexo::TProgram* program = ParsedProgram()) {
        add(*program);
        for (int i = 0; i < program->FunctionList().Count(); ++i)
            if (auto* f = program->FunctionList().GetItems(i); IsUserFunction(f)) {
                for (int p = 0; p < f->Parameter().Count(); ++p)
                    names << QString::fromStdString(f->Parameter().GetDeclaration(p)->Name());
                add(*f);
            }
    }
    names.removeAll(QString());
    names.removeDuplicates();
    names.sort(Qt::CaseInsensitive);
    const QString typed = cbStopOnVar->currentText();
    cbStopOnVar->clear();
    cbStopOnVar->addItems(names);
    cbStopOnVar->setEditText(typed);
}

// ---- breakpoints ----

void TfrmVexoIDE::RefreshBreakpointList()
{
    vexo::TIdList& bps = debugPlugin->Breakpoints();
    HandSessionBreakpoints();
    while (lBoxBreaks->count() < bps.Count())
        lBoxBreaks->addItem(QString());
    while (lBoxBreaks->count() > bps.Count())
        delete lBoxBreaks->takeItem(lBoxBreaks->count() - 1);
    for (int i = 0; i < bps.Count(); ++i)
        lBoxBreaks->item(i)->setText(QString("Zeile %1").arg(bps[i]));
    const int page = PctrlMsg->indexOf(tsBreaks);
    if (bps.Count() == 0) {
        PctrlMsg->setTabText(page, "Haltepunkte");
    } else {
        PctrlMsg->setTabText(page, QString("Haltepunkte (%1)").arg(bps.Count()));
        PctrlMsg->setCurrentWidget(tsBreaks);
    }
    debugPlugin->Repaint();
}

void TfrmVexoIDE::AcAddBreakExecute()
{
    int line = 0, index = 0;
    MemoCode->getCursorPosition(&line, &index);
    debugPlugin->Breakpoints().Add(line + 1);
    RefreshBreakpointList();
}

void TfrmVexoIDE::AcRemoveBreakExecute()
{
    vexo::TIdList& bps = debugPlugin->Breakpoints();
    const int sel = lBoxBreaks->currentRow();
    // The focus may have moved to the menu or tool bar that runs this command; the list counts as
    // focused when it was the last focused control of the window.
    const bool listFocused = lBoxBreaks->hasFocus() || focusWidget() == lBoxBreaks;
    if (listFocused && sel >= 0 && sel < bps.Count()) {
        bps.Delete(sel);
    } else {
        int line = 0, index = 0;
        MemoCode->getCursorPosition(&line, &index);
        bps.Remove(line + 1);
    }
    RefreshBreakpointList();
}

void TfrmVexoIDE::MemoCodeGutterClick(int line)
{
    vexo::TIdList& bps = debugPlugin->Breakpoints();
    if (bps.isIn(line))
        bps.Remove(line);
    else
        bps.Add(line);
    RefreshBreakpointList();
}

void TfrmVexoIDE::lBoxBreaksDblClick()
{
    const int i = lBoxBreaks->currentRow();
    vexo::TIdList& bps = debugPlugin->Breakpoints();
    if (i < 0 || i >= bps.Count())
        return;
    const int line = bps[i];
    redMarkedLine = line;
    GotoLine(line);
    debugPlugin->Repaint();
    MemoCode->setFocus(Qt::OtherFocusReason);
}

void TfrmVexoIDE::GotoLine(int line)
{
    int caretLine = 0, index = 0;
    MemoCode->getCursorPosition(&caretLine, &index);
    if (line >= 1 && caretLine != line - 1) {
        MemoCode->setCursorPosition(line - 1, 0);
        MemoCode->ensureLineVisible(line - 1);
    }
}
