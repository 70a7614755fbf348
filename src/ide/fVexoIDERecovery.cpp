// The window's recovery copy: written a few seconds after typing stops and before every run, gone
// on saving and on a normal end, offered again after a crash.
#include <QAction>
#include <QDateTime>
#include <QFileInfo>
#include <QPushButton>
#include <QStatusBar>
#include <QTimer>
#include <Qsci/qsciscintilla.h>

#include "fVexoIDE.h"
#include "uIniFile.h"
#include "uRecoveryCopy.h"

// The copy lives as long as the window and goes with it, also when the window is destroyed
// without being closed; only a process that dies leaves it behind.
class TRecoveryGuard : public QObject {
public:
    TRecoveryGuard(QObject* parent, const QString& folder) : QObject(parent), copy(folder.toStdString())
    {
        pause.setSingleShot(true);
        pause.setInterval(kPauseMs);
    }
    // Long enough not to write at every key, short enough that a crash costs a sentence at most.
    static constexpr int kPauseMs = 3000;
    TRecoveryCopy copy;
    QTimer pause;
    // The last write failed and the learner was told; told again only after one succeeded.
    bool failing = false;
};

namespace {

QString EditorText(const QsciScintilla* ed)
{
    QString text = ed->text();
    return text.replace("\r\n", "\n").replace('\r', '\n');
}

// The lines as the editor gives them for a text (a last line break makes no extra line).
QStringList EditorLinesOf(const QString& text)
{
    QStringList lines = text.split('\n');
    if (lines.size() > 1 && lines.back().isEmpty())
        lines.removeLast();
    return lines;
}

}  // namespace

void TfrmVexoIDE::setupRecovery()
{
    recovery = new TRecoveryGuard(this, RecoveryFolder());
    connect(&recovery->pause, &QTimer::timeout, this, &TfrmVexoIDE::SaveRecoveryCopy);
    connect(MemoCode, &QsciScintilla::textChanged, &recovery->pause, qOverload<>(&QTimer::start));
    RecoveryBox = [this](const QString& text) {
        QMessageBox box(QMessageBox::Question, AppCaption(), text, QMessageBox::Yes | QMessageBox::No, this);
        box.button(QMessageBox::Yes)->setText("&Ja");
        box.button(QMessageBox::No)->setText("&Nein");
        // Enter keeps the text: losing it should take a decision.
        box.setDefaultButton(QMessageBox::Yes);
        box.setEscapeButton(QMessageBox::No);
        return box.exec() == QMessageBox::Yes;
    };
}

void TfrmVexoIDE::SaveRecoveryCopy()
{
    if (!recovery)
        return;
    recovery->pause.stop();
    if (!IsCodeModified()) {
        recovery->copy.Remove();
        return;
    }
    std::string error;
    if (recovery->copy.Write(iCodeFileName.toStdString(), iCodeCaption.toStdString(),
                             EditorText(MemoCode).toStdString(), error)) {
        recovery->failing = false;
        return;
    }
    statusBar()->showMessage(QString::fromStdString(error));
    if (recovery->failing)
        return;
    recovery->failing = true;
    if (InfoBox)
        InfoBox(QMessageBox::Warning, AppCaption(),
                QString::fromStdString(error) + "\nDein Text ist noch im Editor. Speichere ihn, damit er nicht verloren geht.");
}

void TfrmVexoIDE::OfferRecovery()
{
    if (!recovery)
        return;
    std::vector<TRecoveredText> left = recovery->copy.FindLeftOver();
    if (left.empty())
        return;
    // The newest one; any older ones stay for the next start.
    const TRecoveredText& c = left.front();
    const QString time = QDateTime::fromSecsSinceEpoch(c.writtenAt).toString("HH:mm");
    const QString question = "BrixelBuilder wurde nicht ordnungsgemäß beendet. Den ungespeicherten Text von " + time +
                             " wiederherstellen?";
    if (!RecoveryBox || !RecoveryBox(question)) {
        recovery->copy.Discard(c);
        return;
    }
    // What the editor holds now may need saving first; cancelled, the copy stays for later.
    if (!QuerySaveCode())
        return;
    // The file as it is on disk stays the base the text counts as modified against, and gives the
    // encoding and line breaks its next save keeps.
    const QString fileName = QString::fromStdString(c.fileName);
    QString diskText, reason;
    const bool onDisk = !fileName.isEmpty() && QFileInfo(fileName).isFile() && ReadCodeFile(fileName, diskText, reason);
    codebak = onDisk ? EditorLinesOf(diskText) : QStringList();
    MemoCode->setText(QString::fromStdString(c.text));
    MemoCode->SendScintilla(QsciScintilla::SCI_EMPTYUNDOBUFFER);
    MemoCode->setCursorPosition(0, 0);
    ForgetRun(true);
    if (onDisk) {
        codeEncoding = readEncoding;
        codeLineBreak = readLineBreak;
        codeTrailingBreak = readTrailingBreak;
    }
    SetCodeFileName(fileName);
    if (fileName.isEmpty())
        iCodeCaption = QString::fromStdString(c.caption);
    AcSaveCode->setEnabled(true);
    UpdateCaption(true);
    // The text has a copy of this window's before the old one goes.
    SaveRecoveryCopy();
    recovery->copy.Discard(c);
}
