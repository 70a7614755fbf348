// TfrmVexoIDE: source files (new, load, save, dropped files, debug code), the unsaved-text question,
// font size, the bar switches, the settings of section "main" and the start-up update check.
#include "fVexoIDE.h"


#include <QAction>
#include <QCoreApplication>
#include <QDir>
#include <QDragEnterEvent>
#include <QDropEvent>
#include <QFile>
#include <QFileDialog>
#include <QFileInfo>
#include <QLayout>
#include <QMenu>
#include <QMimeData>
#include <QPushButton>
#include <QRegularExpression>
#include <QSaveFile>
#include <QSlider>
#include <QSplitter>
#include <QTabWidget>
#include <QTimer>
#include <QToolBar>
#include <QUrl>
#include <QWheelEvent>
#include <Qsci/qsciscintilla.h>

#include <algorithm>
#include <atomic>

#include "uDeskSize.h"
#include "uEditorOptions.h"
#include "uIniFile.h"
#include "uUpdateCheck.h"
#include "uVexoDebugSyneditPlugin.h"
#include "uVexoLexer.h"

// What the start-up update check shares with its thread; the thread touches nothing else, so a
// window that goes while the check is out has nothing the thread could reach.
struct TfrmVexoIDE::TUpdateTask {
    std::atomic<bool> done{false};
    std::atomic<bool> announced{false};
};

namespace {

std::atomic<int> gRunningChecks{0};

const QString kMain = "main";
const QString kSaveQuestion = "Der Quellcode wurde noch nicht gespeichert.\r\nJetzt speichern?";

// Source files are small; anything far larger is no program and would only stall the editor.
constexpr qint64 kMaxCodeFileSize = 32 * 1024 * 1024;

// Codes 0 to 32 count as blank at the trimmed ends.
QString TrimRight(const QString& s)
{
    qsizetype n = s.size();
    while (n > 0 && s[n - 1].unicode() <= 32)
        --n;
    return s.left(n);
}

QString TrimBoth(const QString& s)
{
    qsizetype b = 0;
    while (b < s.size() && s[b].unicode() <= 32)
        ++b;
    return TrimRight(s.mid(b));
}

bool AllBlank(const QStringList& lines)
{
    return std::all_of(lines.begin(), lines.end(), [](const QString& l) { return TrimBoth(l).isEmpty(); });
}

// The editor's lines; a text ending in a line break has no extra empty line.
QStringList EditorLines(const QsciScintilla* ed)
{
    QString text = ed->text();
    text.replace("\r\n", "\n").replace('\r', '\n');
    QStringList lines = text.split('\n');
    if (lines.size() > 1 && lines.back().isEmpty())
        lines.removeLast();
    return lines;
}

QString FileErrorText(QFileDevice::FileError error)
{
    switch (error) {
    case QFileDevice::ReadError: return "Lesefehler.";
    case QFileDevice::WriteError: return "Schreibfehler (ist der Datenträger voll?).";
    case QFileDevice::OpenError: return "Die Datei lässt sich nicht öffnen.";
    case QFileDevice::PermissionsError: return "Keine Berechtigung.";
    case QFileDevice::ResourceError: return "Kein Platz mehr auf dem Datenträger oder zu wenig Speicher.";
    case QFileDevice::RenameError: return "Die Datei lässt sich nicht ersetzen.";
    default: return "Unbekannter Fehler.";
    }
}

// Why a save to `path` failed, in words the learner can act on.
QString SaveFailureText(const QString& path, QFileDevice::FileError error)
{
    const QFileInfo file(path);
    const QFileInfo dir(file.absolutePath());
    QString why;
    if (!dir.exists())
        why = "Den Ordner " + QDir::toNativeSeparators(dir.filePath()) + " gibt es nicht.";
    else if (file.isDir())
        why = "Unter diesem Namen gibt es einen Ordner.";
    else if (file.exists() && !file.isWritable())
        why = "Die Datei ist schreibgeschützt.";
    else if (!dir.isWritable())
        why = "Keine Schreibberechtigung im Ordner " + QDir::toNativeSeparators(dir.filePath()) + ".";
    else
        why = FileErrorText(error);
    return "Der Quellcode konnte nicht gespeichert werden:\n" + QDir::toNativeSeparators(path) + "\n" + why;
}

// The file suffix a dialog filter such as "Brixelbuilder Code (*.bxc)" stands for; empty for "*".
QString FilterSuffix(const QString& filter)
{
    const qsizetype star = filter.indexOf("*.");
    if (star < 0)
        return QString();
    QString suffix = filter.mid(star + 2);
    const qsizetype end = suffix.indexOf(QRegularExpression("[ );]"));
    return end < 0 ? suffix : suffix.left(end);
}

// Local files among dropped data, in their order.
QStringList DroppedFiles(const QMimeData* data)
{
    QStringList files;
    if (!data || !data->hasUrls())
        return files;
    for (const QUrl& url : data->urls())
        if (url.isLocalFile())
            files << url.toLocalFile();
    return files;
}

int StateCode(Qt::WindowStates s)
{
    if (s & Qt::WindowMinimized)
        return 1;
    if (s & (Qt::WindowMaximized | Qt::WindowFullScreen))
        return 2;
    return 0;
}

}  // namespace

QString OpenFilter(const QString& filter)
{
    // Every source type at once comes first, so that no kind of program hides in the dialog.
    QStringList patterns;
    for (const QString& f : filter.split(";;")) {
        const qsizetype open = f.lastIndexOf('('), close = f.lastIndexOf(')');
        if (open < 0 || close <= open)
            continue;
        for (const QString& p : f.mid(open + 1, close - open - 1).split(' ', Qt::SkipEmptyParts))
            if (p != "*" && p != "*.*" && !patterns.contains(p))
                patterns << p;
    }
    if (patterns.size() < 2)
        return filter;
    return "Alle Quelltexte (" + patterns.join(' ') + ");;" + filter;
}

int RunningUpdateChecks()
{
    return gRunningChecks.load();
}

void TfrmVexoIDE::setupFiles()
{
    QuestionBox = [this](const QString& text) {
        QMessageBox box(QMessageBox::Warning, AppCaption(), text,
                        QMessageBox::Yes | QMessageBox::No | QMessageBox::Cancel, this);
        box.button(QMessageBox::Yes)->setText("&Ja");
        box.button(QMessageBox::No)->setText("&Nein");
        box.button(QMessageBox::Cancel)->setText("Abbrechen");
        box.setDefaultButton(QMessageBox::Yes);
        // Closing the box counts as Cancel.
        box.setEscapeButton(QMessageBox::Cancel);
        return static_cast<QMessageBox::StandardButton>(box.exec());
    };
    ConfirmBox = [this](const QString& text) {
        QMessageBox box(QMessageBox::Question, AppCaption(), text, QMessageBox::Yes | QMessageBox::No, this);
        box.button(QMessageBox::Yes)->setText("&Ja");
        box.button(QMessageBox::No)->setText("&Nein");
        box.setDefaultButton(QMessageBox::No);
        box.setEscapeButton(QMessageBox::No);
        return box.exec() == QMessageBox::Yes;
    };
    OpenDialog = [this](const QString& dir, const QString& filter) {
        QFileDialog dlg(this, QString(AcLoadCode->text()).remove('&'), dir, filter);
        dlg.setAcceptMode(QFileDialog::AcceptOpen);
        dlg.setFileMode(QFileDialog::ExistingFile);
        return dlg.exec() == QDialog::Accepted ? dlg.selectedFiles().value(0) : QString();
    };
    SaveDialog = [this](const QString& dir, const QString& filter) {
        QFileDialog dlg(this, QString(AcSaveCodeAs->text()).remove('&'), dir, filter);
        dlg.setAcceptMode(QFileDialog::AcceptSave);
        dlg.setFileMode(QFileDialog::AnyFile);
        // A name typed without a type gets the one of the chosen filter ("vc" for all files).
        auto suffixFor = [](const QString& f) {
            const QString s = FilterSuffix(f);
            return s.isEmpty() ? QString("vc") : s;
        };
        dlg.setDefaultSuffix(suffixFor(filter.section(";;", 0, 0)));
        connect(&dlg, &QFileDialog::filterSelected, &dlg,
                [&dlg, suffixFor](const QString& f) { dlg.setDefaultSuffix(suffixFor(f)); });
        return dlg.exec() == QDialog::Accepted ? dlg.selectedFiles().value(0) : QString();
    };
    InfoBox = [this](QMessageBox::Icon icon, const QString& title, const QString& text) {
        auto* box = new QMessageBox(icon, title, text, QMessageBox::Ok, this);
        box->setAttribute(Qt::WA_DeleteOnClose);
        box->open();
    };
    startUpTimer = new QTimer(this);
    startUpTimer->setInterval(50);
    connect(startUpTimer, &QTimer::timeout, this, &TfrmVexoIDE::StartUpTick);
    setupRecovery();
}

// ---- the unsaved-text test and question ----------------------------------------------------------

bool TfrmVexoIDE::IsCodeModified() const
{
    const QStringList lines = EditorLines(MemoCode);
    if (AllBlank(lines) && AllBlank(codebak))
        return false;
    int line = 0, index = 0;
    MemoCode->getCursorPosition(&line, &index);
    // The line below the caret: the one an edit most likely just changed.
    const qsizetype n = line + 1;
    if (n < lines.size()) {
        if (n >= codebak.size())
            return true;
        if (TrimRight(lines[n]) != TrimRight(codebak[n]))
            return true;
    }
    if (lines.size() != codebak.size())
        return true;
    return TrimBoth(lines.join("\r\n")) != TrimBoth(codebak.join("\r\n"));
}

bool TfrmVexoIDE::QuerySaveCode()
{
    StopProgram();
    if (!IsCodeModified())
        return true;
    switch (QuestionBox ? QuestionBox(kSaveQuestion) : QMessageBox::Cancel) {
    case QMessageBox::Yes:
        // Only a text that really got saved may be discarded by the command that asked.
        return AcSaveCodeExecute();
    case QMessageBox::No:
        return true;
    default:
        return false;
    }
}

// ---- reading and writing -------------------------------------------------------------------------

bool TfrmVexoIDE::ReadCodeFile(const QString& fileName, QString& text, QString& reason)
{
    QFile f(fileName);
    const QString shown = QDir::toNativeSeparators(fileName);
    if (!f.open(QIODevice::ReadOnly)) {
        reason = "Die Datei " + shown + " lässt sich nicht lesen:\n" + FileErrorText(f.error());
        return false;
    }
    if (f.size() > kMaxCodeFileSize) {
        reason = "Die Datei " + shown + " ist zu groß für einen Quelltext.";
        return false;
    }
    const QByteArray bytes = f.readAll();
    if (f.error() != QFileDevice::NoError) {
        reason = "Die Datei " + shown + " lässt sich nicht lesen:\n" + FileErrorText(f.error());
        return false;
    }
    vexo::TTextEncoding enc;
    const std::string decoded = vexo::DecodeText(std::string_view(bytes.constData(), size_t(bytes.size())), enc);
    // The editor takes its text as a C string: a NUL would cut the text there and the next save
    // would lose the rest of the file. Such a file is no source text.
    if (decoded.find('\0') != std::string::npos) {
        reason = "Die Datei " + shown + " ist keine Textdatei (sie enthält Null-Bytes) und wird nicht geladen.";
        return false;
    }
    // The first line break found sets the style for saving; a file without one keeps the last.
    QString lineBreak = codeLineBreak;
    const size_t brk = decoded.find_first_of("\r\n");
    if (brk != std::string::npos)
        lineBreak = decoded[brk] == '\n' ? "\n" : (decoded.compare(brk, 2, "\r\n") == 0 ? "\r\n" : "\r");
    QStringList lines;
    for (const std::string& l : vexo::SplitLines(decoded))
        lines << QString::fromStdString(l);
    // The editor shows the lines only; whether the last one ends in a line break is kept aside.
    text = lines.join('\n');
    readEncoding = enc;
    readLineBreak = lineBreak;
    readTrailingBreak = decoded.empty() || decoded.back() == '\n' || decoded.back() == '\r';
    return true;
}

bool TfrmVexoIDE::WriteCodeFile()
{
    // Line by line as the editor holds them, with the line breaks of the file read last.
    const QStringList lines = EditorLines(MemoCode);
    QString text;
    if (lines.size() > 1 || !lines.value(0).isEmpty())
        text = lines.join(codeLineBreak) + (codeTrailingBreak ? codeLineBreak : QString());
    const std::string utf8 = text.toStdString();
    vexo::TTextEncoding enc = codeEncoding;
    std::string bytes = vexo::EncodeText(utf8, enc);
    // The legacy code page cannot hold every character; rather than turn them into "?", such a
    // text is saved as UTF-8, which reads back the same.
    if (enc == vexo::TTextEncoding::ansi &&
        std::count(bytes.begin(), bytes.end(), '?') != std::count(utf8.begin(), utf8.end(), '?')) {
        enc = vexo::TTextEncoding::utf8;
        bytes = utf8;
    }
    QSaveFile f(iCodeFileName);
    bool ok = f.open(QIODevice::WriteOnly);
    if (ok)
        ok = f.write(bytes.data(), qint64(bytes.size())) == qint64(bytes.size());
    // The flush first: on a full disk the buffered bytes find no room, and commit alone would still
    // report success and put an empty file in place of the learner's.
    ok = ok && f.flush() && f.commit();
    if (!ok) {
        const QFileDevice::FileError error = f.error();
        f.cancelWriting();
        if (FaultBox)
            FaultBox(SaveFailureText(iCodeFileName, error));
        return false;
    }
    codeEncoding = enc;
    return true;
}

// ---- the file commands ---------------------------------------------------------------------------

bool TfrmVexoIDE::LoadCodeFile(const QString& fileName)
{
    if (fileName.isEmpty() || !QFileInfo(fileName).isFile())
        return false;
    // Read first: a file that cannot be read should not cost the learner a question.
    QString text, reason;
    if (!ReadCodeFile(fileName, text, reason)) {
        if (FaultBox)
            FaultBox(reason);
        return false;
    }
    const vexo::TTextEncoding enc = readEncoding;
    const QString lineBreak = readLineBreak;
    const bool trailingBreak = readTrailingBreak;
    if (!QuerySaveCode())
        return false;
    MemoCode->setText(text);
    MemoCode->SendScintilla(QsciScintilla::SCI_EMPTYUNDOBUFFER);
    MemoCode->setCursorPosition(0, 0);
    ForgetRun(true);
    codeEncoding = enc;
    codeLineBreak = lineBreak;
    codeTrailingBreak = trailingBreak;
    SetCodeFileName(QFileInfo(fileName).absoluteFilePath());
    codebak = EditorLines(MemoCode);
    AcSaveCode->setEnabled(false);
    UpdateCaption(false);
    SaveRecoveryCopy();
    return true;
}

bool TfrmVexoIDE::OpenExample(const QString& fileName)
{
    if (!LoadCodeFile(fileName))
        return false;
    SetCodeFileName(QString());
    iCodeCaption = QFileInfo(fileName).fileName() + " (Kopie)";
    setStatusPanel(5, "Beispiel " + iCodeCaption);
    UpdateCaption(false);
    return true;
}

void TfrmVexoIDE::FillExamplesMenu()
{
    menuExamples->clear();
    const QDir dir(ExamplesFolder());
    const QStringList files = dir.entryList({"*.bxc", "*.vc"}, QDir::Files | QDir::Readable, QDir::Name);
    for (qsizetype i = 0; i < files.size(); ++i) {
        const QString& f = files[i];
        const QString path = dir.filePath(f);
        // The first nine are numbered for the keyboard.
        QString caption = QString(f).replace('&', "&&");
        if (i < 9)
            caption = QString("&%1 ").arg(i + 1) + caption;
        QAction* a = menuExamples->addAction(caption);
        a->setData(f);
        connect(a, &QAction::triggered, this, [this, path] { OpenExample(path); });
    }
    if (files.isEmpty())
        menuExamples->addAction("(keine Beispiele gefunden)")->setEnabled(false);
}

void TfrmVexoIDE::SetCodeFileName(const QString& fileName)
{
    iCodeFileName = fileName;
    iCodeCaption = QFileInfo(fileName).fileName();
    setStatusPanel(5, QDir::toNativeSeparators(fileName));
    UpdateCaption(AcSaveCode->isEnabled());
}

void TfrmVexoIDE::UpdateCaption(bool modified)
{
    QString title = iAppCaption;
    if (!iCodeCaption.isEmpty() || modified)
        title += " - " + (iCodeCaption.isEmpty() ? QString("Unbenannt") : iCodeCaption) + (modified ? "*" : "");
    if (title != windowTitle())
        setWindowTitle(title);
}

void TfrmVexoIDE::AcNewExecute()
{
    if (!QuerySaveCode())
        return;
    MemoCode->clear();
    MemoCode->SendScintilla(QsciScintilla::SCI_EMPTYUNDOBUFFER);
    SetCodeFileName(QString());
    codebak.clear();
    AcSaveCode->setEnabled(false);
    UpdateCaption(false);
    ForgetRun(true);
    SaveRecoveryCopy();
}

void TfrmVexoIDE::LoadCodeText(const QString& text)
{
    // A text that comes from elsewhere (a recording): new and not yet saved, so that closing asks.
    MemoCode->setText(text);
    MemoCode->SendScintilla(QsciScintilla::SCI_EMPTYUNDOBUFFER);
    SetCodeFileName(QString());
    codebak.clear();
    AcSaveCode->setEnabled(true);
    UpdateCaption(IsCodeModified());
    ForgetRun(true);
}

void TfrmVexoIDE::AcLoadCodeExecute()
{
    const QString dir = CodeFolder();
    QDir().mkpath(dir);
    const QString file = OpenDialog ? OpenDialog(dir, OpenFilter(FileFilter)) : QString();
    if (!file.isEmpty())
        LoadCodeFile(file);
}

bool TfrmVexoIDE::AcSaveCodeExecute()
{
    if (iCodeFileName.isEmpty())
        return AcSaveCodeAsExecute();
    // The line being edited loses its trailing blanks too, as it would when the caret left it.
    if (TVexoEditorOptions* o = TVexoEditorOptions::Of(MemoCode))
        o->TrimEditedLine(true);
    if (!WriteCodeFile())
        return false;
    codebak = EditorLines(MemoCode);
    AcSaveCode->setEnabled(false);
    UpdateCaption(false);
    SaveRecoveryCopy();
    return true;
}

bool TfrmVexoIDE::AcSaveCodeAsExecute()
{
    const QString dir = CodeFolder();
    QDir().mkpath(dir);
    const QString file = SaveDialog ? SaveDialog(dir, FileFilter) : QString();
    if (file.isEmpty())
        return false;
    // The window takes the new name only once the text is really there.
    const QString previous = iCodeFileName;
    iCodeFileName = QFileInfo(file).absoluteFilePath();
    if (!AcSaveCodeExecute()) {
        iCodeFileName = previous;
        return false;
    }
    SetCodeFileName(iCodeFileName);
    return true;
}

void TfrmVexoIDE::AcDebugCodeExecute()
{
    const QString path = DebugCodePath();
    if (QFileInfo(path).isFile())
        LoadCodeFile(path);
    else if (InfoBox)
        InfoBox(QMessageBox::Critical, QString(), "Kein Debugcode gefunden.");
}

void TfrmVexoIDE::MemoCodeDropFiles(const QStringList& files)
{
    if (!dropFilesAllowed)
        return;
    for (const QString& f : files)
        if (!f.isEmpty() && QFileInfo(f).isFile()) {
            LoadCodeFile(f);
            return;
        }
}

bool TfrmVexoIDE::FilesEvent(QEvent* e)
{
    switch (e->type()) {
    case QEvent::DragEnter:
    case QEvent::DragMove: {
        auto* de = static_cast<QDragMoveEvent*>(e);
        if (DroppedFiles(de->mimeData()).isEmpty())
            return false;
        if (dropFilesAllowed)
            de->acceptProposedAction();
        else
            de->ignore();
        return true;
    }
    case QEvent::Drop: {
        auto* de = static_cast<QDropEvent*>(e);
        const QStringList files = DroppedFiles(de->mimeData());
        if (files.isEmpty())
            return false;
        if (!dropFilesAllowed) {
            de->ignore();
            return true;
        }
        de->acceptProposedAction();
        // Loading may ask a question; that waits until the drop itself is over.
        QTimer::singleShot(0, this, [this, files] { MemoCodeDropFiles(files); });
        return true;
    }
    case QEvent::Wheel: {
        auto* we = static_cast<QWheelEvent*>(e);
        if (!(we->modifiers() & Qt::ControlModifier))
            return false;
        // Fine-grained wheels send small steps; one font step per notch's worth.
        wheelFontDelta += we->angleDelta().y();
        while (wheelFontDelta >= 120) {
            wheelFontDelta -= 120;
            AcFontPlus->trigger();
        }
        while (wheelFontDelta <= -120) {
            wheelFontDelta += 120;
            AcFontMinus->trigger();
        }
        we->accept();
        return true;
    }
    default:
        return false;
    }
}

// ---- font size and bars --------------------------------------------------------------------------

int TfrmVexoIDE::EditorFontSize() const
{
    return qRound(SynGeneralSyn->font(TVexoLexer::Default).pointSizeF());
}

void TfrmVexoIDE::SetEditorFontSize(int size)
{
    QFont f = SynGeneralSyn->font(TVexoLexer::Default);
    f.setBold(false);
    f.setItalic(false);
    f.setPointSize(size);
    SynGeneralSyn->setBaseFont(f);
    MemoCode->setFont(f);
    // The gutter follows the editor from the first change on.
    MemoCode->setMarginsFont(f);
    MemoCode->setMarginWidth(1, QString("0").repeated(QString::number(MemoCode->lines()).size() + 2));
    ApplyZoom();
}

void TfrmVexoIDE::AcFontPlusExecute()
{
    SetEditorFontSize(EditorFontSize() + 1);
}

void TfrmVexoIDE::AcFontMinusExecute()
{
    const int size = EditorFontSize();
    if (size <= 1)
        return;
    SetEditorFontSize(size - 1);
}

void TfrmVexoIDE::miShowToolbarClick()
{
    acShowToolbar->toggle();
}

void TfrmVexoIDE::miShowProgrambarClick()
{
    acShowProgramBar->toggle();
}

// ---- settings ------------------------------------------------------------------------------------

void TfrmVexoIDE::ReadSettings()
{
    TIniFile ini(SettingsFilePath());
    const QRect normal = windowState() == Qt::WindowNoState ? geometry() : normalGeometry();
    // Broken values must neither overflow the rectangle's arithmetic nor make an empty window.
    auto bounded = [](int v, int lo, int hi, int def) { return v < lo || v > hi ? def : v; };
    const int left = bounded(ini.ReadInteger(kMain, "left", 0), -100000, 100000, 0);
    const int top = bounded(ini.ReadInteger(kMain, "top", 0), -100000, 100000, 0);
    const int width = bounded(ini.ReadInteger(kMain, "width", normal.width()), 1, 100000, normal.width());
    const int height = bounded(ini.ReadInteger(kMain, "height", normal.height()), 1, 100000, normal.height());
    const int state = ini.ReadInteger(kMain, "state", StateCode(windowState()));
    // A window closed minimised comes back as a normal one.
    SetFormBounds(this, QRect(left, top, width, height), state == 2 ? Qt::WindowMaximized : Qt::WindowNoState);
    if (QLayout* l = layout())
        l->activate();
    const int panelLeft = ini.ReadInteger(kMain, "panelleft", PnLeft->width());
    const int panelModule = ini.ReadInteger(kMain, "panelmodule", PnModule->height());
    const int panelMessages = ini.ReadInteger(kMain, "panelmessages", PctrlMsg->height());
    acShowToolbar->setChecked(ini.ReadBool(kMain, "showtoolbar", acShowToolbar->isChecked()));
    // Beyond 100 the speed is as fast as at 100; the bound only keeps the delay's arithmetic sane.
    SetSpeed(std::clamp(ini.ReadInteger(kMain, "paste", 100), -1000, 1000));
    acShowProgramBar->setChecked(ini.ReadBool(kMain, "showprogrambar", acShowProgramBar->isChecked()));
    doSearch4Update = ini.ReadBool(kMain, "search4update", true);
    hasUpdateHostSetting = ini.ValueExists(kMain, "updatehost");
    updateHostSetting = ini.ReadString(kMain, "updatehost", QString()).trimmed();
    hasInfoUrlSetting = ini.ValueExists(kMain, "infourl");
    infoUrlSetting = ini.ReadString(kMain, "infourl", QString()).trimmed();
    ReadAccessSettings(ini);
    pendingPanels = {std::max(0, panelLeft), std::max(0, panelModule), std::max(0, panelMessages)};
    ApplyPanelSizes();
    settingsRead = true;
}

void TfrmVexoIDE::ApplyPanelSizes()
{
    if (pendingPanels.isEmpty())
        return;
    auto place = [](QSplitter* sp, int index, int size) {
        QList<int> sizes = sp->sizes();
        if (sizes.size() != 2)
            return;
        const int total = sizes[0] + sizes[1];
        sizes[index] = size;
        sizes[1 - index] = std::max(0, total - size);
        sp->setSizes(sizes);
    };
    place(SplitterLeft, 0, pendingPanels[0]);
    place(SplitterModule, 0, pendingPanels[1]);
    place(SplitterMessages, 1, pendingPanels[2]);
    FitLeftColumn();
}

bool TfrmVexoIDE::WriteSettings()
{
    // A window that never showed has read nothing; writing its design values would wipe the
    // learner's layout.
    if (!settingsRead)
        return true;
    TIniFile ini(SettingsFilePath());
    QRect r = windowState() == Qt::WindowNoState ? geometry() : normalGeometry();
    if (!r.isValid())
        r = geometry();
    bool ok = ini.WriteInteger(kMain, "left", r.left());
    ok = ini.WriteInteger(kMain, "top", r.top()) && ok;
    ok = ini.WriteInteger(kMain, "width", r.width()) && ok;
    ok = ini.WriteInteger(kMain, "height", r.height()) && ok;
    ok = ini.WriteInteger(kMain, "state", StateCode(windowState())) && ok;
    ok = ini.WriteInteger(kMain, "panelleft", PnLeft->width()) && ok;
    ok = ini.WriteInteger(kMain, "panelmodule", PnModule->height()) && ok;
    ok = ini.WriteInteger(kMain, "panelmessages", PctrlMsg->height()) && ok;
    // The check marks, not the bars: a closed window shows no bar at all.
    ok = ini.WriteBool(kMain, "showtoolbar", acShowToolbar->isChecked()) && ok;
    ok = ini.WriteBool(kMain, "showprogrambar", acShowProgramBar->isChecked()) && ok;
    ok = ini.WriteInteger(kMain, "paste", TrackBar->value()) && ok;
    ok = WriteAccessSettings(ini) && ok;
    return ok;
}

// ---- the start-up update check -------------------------------------------------------------------

void TfrmVexoIDE::StartUpdateCheck()
{
    if (!doSearch4Update)
        return;
    const std::string url = getUpdateUrl(), version = getVersion();
    if (url.empty() || version.empty())
        return;
    auto task = std::make_shared<TUpdateTask>();
    ++gRunningChecks;
    try {
        updateThread = std::thread([task, url, version] {
            bool announced = false;
            try {
                announced = vexo::IsNewVersionAnnounced(url, version);
            } catch (...) {
            }
            task->announced = announced;
            task->done = true;
            --gRunningChecks;
        });
        updateTask = task;
    } catch (...) {
        // No thread, no check: the start goes on without it.
        --gRunningChecks;
    }
}

void TfrmVexoIDE::StartUpTick()
{
    // The update check's answer, taken whenever it has come.
    const bool answered = updateTask && updateTask->done;
    if (answered) {
        isNewVersion = updateTask->announced;
        ReleaseUpdateCheck();
    }
    if (!startUpDone) {
        // The picture goes after its time, whatever the update check is doing: a host that does not
        // answer must not keep the learner waiting.
        if (splashClock.elapsed() < 1200)
            return;
        if (splashShown) {
            splashShown->hide();
            if (splashShown->parentWidget() != splashFormerParent.data())
                splashShown->setParent(splashFormerParent);
        }
        splashShown = nullptr;
        // The panels may only now have their final room (a maximised window grows late).
        ApplyPanelSizes();
        pendingPanels.clear();
        // An answer that came in time is told before the file opens, as it always was.
        ShowNewVersion();
        FinishStartUp();
        // Asked once the window stands, outside this tick.
        QTimer::singleShot(0, this, &TfrmVexoIDE::OfferRecovery);
        if (updateTask)
            startUpTimer->setInterval(200);
        else
            startUpTimer->stop();
        return;
    }
    if (answered) {
        startUpTimer->stop();
        ShowNewVersion();
    }
}

void TfrmVexoIDE::ReleaseUpdateCheck()
{
    if (updateThread.joinable()) {
        if (updateTask && updateTask->done)
            updateThread.join();
        else
            updateThread.detach();
    }
    updateTask.reset();
}
