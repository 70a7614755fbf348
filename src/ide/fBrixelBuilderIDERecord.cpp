// The game window's recordings: the current run written as `vexo run --replay` reads it, and a
// recording played back in the window.
#include <QAction>
#include <QApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QLocale>
#include <QMenu>
#include <QMenuBar>
#include <QProgressDialog>
#include <QSaveFile>
#include <QStatusBar>
#include <QThread>
#include <atomic>
#include <thread>

#include "fBrixelBuilderIDE.h"
#include "uRunRecord.h"
#include "uTickCount.h"
#include "uVcSandbox.h"

namespace {
// Saves the run shown in the window as a recording and plays a stored one back. SaveRecording
// pauses the run, gathers its source, seed, clock readings and keys, repeats it on a worker thread
// and writes the file when that repeat matches. PlayRecording goes the other way: it parses a file
// into a TPlayback, loads the program text and starts it paused. From then on Next supplies the
// clock readings and HistoryAllows cuts the steps into batches around the recorded keys, until
// EndPlayback drops the playback and the run goes on live.
const QString kRecordFilter = QString::fromUtf8("BrixelBuilder-Aufzeichnung (*.rec);;Alle Dateien (*)");
// A recording of hours at top speed holds a clock reading per millisecond; more is no recording.
constexpr qint64 kMaxRecordFileSize = qint64{512} << 20;

// Formats a count for the German messages with grouped digits, so 12345 becomes 12.345.
QString de(long long n)
{
    return QLocale(QLocale::German).toString(n);
}
}  // namespace

// An empty result means no file was chosen. A dialog function that is not set gives the same
// result, so both callers treat it as a cancel.
QString TfrmBrixelBuilderIDE::AskRecordFile(const TFileDialog& dialog) const
{
    // Beside the program's file, or in the home folder for a text without one.
    const QString dir = CodeFileName().isEmpty() ? QDir::homePath() : QFileInfo(CodeFileName()).absolutePath();
    return dialog ? dialog(dir, kRecordFilter) : QString();
}

// The menu and AcSaveCodeAs must exist before this runs: without a menu named MIFile the two
// actions are added to the window alone.
void TfrmBrixelBuilderIDE::createRecordActions()
{
    AcSaveRecord = new QAction(QString::fromUtf8("&Aufzeichnung speichern …"), this);
    AcSaveRecord->setObjectName("AcSaveRecord");
    AcSaveRecord->setProperty("category", "Code");
    AcSaveRecord->setToolTip("Speichert die Aufzeichnung des Laufs");
    AcSaveRecord->setStatusTip(QString::fromUtf8(
        "Speichert den Programmtext, den Zufallsstart, die Tasten und die Uhr des Laufs, damit er sich genau "
        "wiederholen lässt"));
    // Disabled at first because there is no run yet that could be saved.
    AcSaveRecord->setEnabled(false);
    connect(AcSaveRecord, &QAction::triggered, this, [this] { SaveRecording(); });
    AcPlayRecord = new QAction(QString::fromUtf8("Aufzeichnung abs&pielen …"), this);
    AcPlayRecord->setObjectName("AcPlayRecord");
    AcPlayRecord->setProperty("category", "Code");
    AcPlayRecord->setToolTip(QString::fromUtf8("Lädt eine Aufzeichnung und spielt ihren Lauf ab"));
    AcPlayRecord->setStatusTip(AcPlayRecord->toolTip());
    connect(AcPlayRecord, &QAction::triggered, this, [this] { PlayRecording(); });
    addActions({AcSaveRecord, AcPlayRecord});
    // In the file menu, after the text's own commands.
    if (auto* file = menuBar()->findChild<QMenu*>("MIFile")) {
        // The entries go before the item that follows AcSaveCodeAs. If that command is the last
        // item or not in the menu, before stays null and Qt appends them at the end.
        QAction* before = nullptr;
        const QList<QAction*> items = file->actions();
        for (int i = 0; i + 1 < items.size(); ++i)
            if (items[i] == AcSaveCodeAs)
                before = items[i + 1];
        file->insertSeparator(before);
        file->insertActions(before, {AcSaveRecord, AcPlayRecord});
    }
}

// When the reader has no reading left, the program has asked for the clock more often than was
// recorded. It still needs a value in the middle of its step, so it gets the last recorded one
// again, or the start mark if none is stored. The diverged flag stays set until HistoryAllows acts
// on it.
std::uint32_t TfrmBrixelBuilderIDE::TPlayback::Next()
{
    std::uint32_t t = 0;
    if (!reader.Next(t)) {
        diverged = true;
        return ticks.empty() ? startMark : ticks.back().first;
    }
    return t;
}

// Without playback HistoryAllows returns the wanted count unchanged, which is what makes the run
// live. Callers build the message first, since it may use playback's values, and must not touch
// playback afterwards.
void TfrmBrixelBuilderIDE::EndPlayback(const QString& why)
{
    playback.reset();
    statusBar()->showMessage(why);
}

// Says how many of the wanted steps may run as one batch. During playback a batch stops at the
// recorded end and just before the next recorded key, so that key's step begins a batch of its
// own. A result of 0 means playback has just ended; the next call finds none and grants what is
// wanted.
long long TfrmBrixelBuilderIDE::HistoryAllows(long long wanted)
{
    if (!playback)
        return wanted;
    if (playback->diverged) {
        EndPlayback(QString::fromUtf8("Die Aufzeichnung passt nicht zu diesem Lauf (das Programm liest die Uhr öfter "
                                      "als aufgezeichnet); ab hier läuft es ohne sie weiter."));
        return 0;
    }
    const long long next = runStep + 1;
    if (next > playback->end) {
        EndPlayback(QString::fromUtf8("Ende der Aufzeichnung nach Schritt %1: ab hier läuft das Programm ohne sie "
                                      "weiter.")
                        .arg(de(playback->end)));
        return 0;
    }
    // The key the recorded run had before this step; the steps run up to the next one.
    if (auto k = playback->keys.find(next); k != playback->keys.end()) {
        // The key also goes into the timeline, so a recording saved from a played-back run
        // contains it.
        sb->PressKey(k->second);
        if (timeline)
            timeline->Key(next, k->second);
    }
    // With runStep 10, recorded keys at 11 and 15, end 40 and 100 steps wanted, the end allows 30
    // and the key at 15 cuts that to 4. Steps 11 to 14 run, and the next call starts at 15.
    long long allowed = std::min(wanted, playback->end - runStep);
    if (auto k = playback->keys.upper_bound(next); k != playback->keys.end())
        allowed = std::min(allowed, k->first - runStep - 1);
    return std::max(1LL, allowed);
}

// Nothing is written until the repeated run has matched, so a cancel or a mismatch leaves an
// existing file as it was.
bool TfrmBrixelBuilderIDE::SaveRecording(const QString& fileName)
{
    if (!timeline || inSteps)
        return false;
    // Pausing comes before the timeline is read, so the last step, readings and keys belong to the
    // same moment.
    if (runFlag())
        PauseProgram();
    const long long last = timeline->Last();
    vexo::TRunRecord r;
    r.source = runSource;
    r.inputs.seed = runSeed;
    // The start mark has to be the first reading: PlayRecording takes it off the front again to
    // start the game clock.
    r.inputs.AddTick(runStartMark);
    for (const auto& [value, count] : timeline->Ticks())
        r.inputs.AddTick(value, count);
    // A key noted for a step that has not run yet is left out. With last at 500, a key for step
    // 501 is not part of the recording.
    for (const auto& [step, key] : timeline->Keys())
        if (step <= last)
            r.inputs.keys[step] = key;
    // A run that ended by itself is recorded to its end; one that pauses or was stopped up to its
    // last step.
    const bool endedItself = !IsRunning() && historyLimit >= 0;
    // With -1 the repeat gets no step limit and has to end by itself, at the same step as the
    // original.
    r.maxSteps = endedItself ? -1 : last;

    const QString file = fileName.isEmpty() ? AskRecordFile(SaveDialog) : fileName;
    if (file.isEmpty())
        return false;

    // The run once more, without the window, from the recorded inputs: it proves the recording
    // repeats the run and gives the output the recording vouches for.
    vexo::TRunOptions o;
    o.maxSteps = r.maxSteps;
    o.keys = r.inputs.keys;
    // The options point to r.inputs, so r must stay alive and its inputs unchanged until the
    // worker is joined.
    o.replay = &r.inputs;
    // These atomics are all the two threads share while the worker runs. The outcome, line count
    // and checksum are plain variables and may be read only after the join.
    std::atomic<long long> done{0};
    std::atomic<bool> cancel{false}, finished{false};
    o.progress = [&](long long steps) {
        done = steps;
        return !cancel.load();
    };
    std::uint64_t lines = 0, sum = vexo::ChecksumStart;
    vexo::TRunOutcome outcome;
    std::thread worker([&] {
        vexo::RunWithLargeStack([&] {
            outcome = vexo::RunSource(r.source, o, [&](const std::string& line) {
                // The checksum is chained line by line with the line break included, so it covers
                // the output as one text.
                sum = vexo::Checksum(line + '\n', sum);
                ++lines;
                return true;
            });
        });
        finished = true;
    });
    {
        QProgressDialog progress(QString::fromUtf8("Die Aufzeichnung wird geprüft …"), "Abbrechen", 0, 1000, this);
        progress.setWindowTitle(QString::fromUtf8("Aufzeichnung speichern"));
        progress.setWindowModality(Qt::WindowModal);
        progress.setMinimumDuration(300);
        while (!finished) {
            if (progress.wasCanceled())
                cancel = true;
            // The guard avoids dividing by zero for a run without steps. The value stays at 999 or
            // less because QProgressDialog resets itself at its maximum: 500 of 2000 steps show as
            // 250.
            if (last > 0)
                progress.setValue(static_cast<int>(std::min<long long>(999, done * 1000 / last)));
            QApplication::processEvents(QEventLoop::AllEvents, 20);
            QThread::msleep(10);
        }
    }
    worker.join();
    // A cancel counts even if the worker finished in the meantime.
    if (cancel)
        return false;
    auto fail = [&](const QString& why) {
        if (FaultBox)
            FaultBox(QString::fromUtf8("Die Aufzeichnung wurde nicht gespeichert: ") + why);
        return false;
    };
    // Reaching the same step count matters as well as not diverging: a repeat that ends after 480
    // of 500 steps is refused.
    if (outcome.diverged || outcome.steps != last)
        return fail(QString::fromUtf8("der Lauf ließ sich aus ihr nicht genau wiederholen."));
    r.steps = outcome.steps;
    r.exitCode = outcome.exitCode;
    r.outputLines = lines;
    r.outputSum = sum;
    const std::string text = vexo::FormatRecord(r);
    // QSaveFile writes to a temporary file and replaces the target on commit, so a failed write
    // keeps the old recording.
    QSaveFile out(file);
    const bool ok = out.open(QIODevice::WriteOnly) &&
                    out.write(text.data(), static_cast<qint64>(text.size())) == static_cast<qint64>(text.size()) &&
                    out.flush() && out.commit();  // commit alone takes a full disk for success
    if (!ok)
        return fail(QString::fromUtf8("die Datei %1 lässt sich nicht schreiben (%2).")
                        .arg(QDir::toNativeSeparators(file), out.errorString()));
    statusBar()->showMessage(QString::fromUtf8("Aufzeichnung gespeichert: %1 (%2 Schritte)")
                                 .arg(QDir::toNativeSeparators(file), de(r.steps)));
    return true;
}

bool TfrmBrixelBuilderIDE::PlayRecording(const QString& fileName)
{
    // Asked first, because loading the recording replaces the text in the editor.
    if (!QuerySaveCode())
        return false;
    const QString file = fileName.isEmpty() ? AskRecordFile(OpenDialog) : fileName;
    if (file.isEmpty())
        return false;
    auto refuse = [&](const QString& why) {
        if (FaultBox)
            FaultBox(QString::fromUtf8("Die Aufzeichnung %1 lässt sich nicht abspielen: %2")
                         .arg(QDir::toNativeSeparators(file), why));
        return false;
    };
    QFile in(file);
    if (!in.open(QIODevice::ReadOnly))
        return refuse(QString::fromUtf8("sie ist nicht lesbar (%1).").arg(in.errorString()));
    // Checked before readAll, so an oversized file is never pulled into memory.
    if (in.size() > kMaxRecordFileSize)
        return refuse(QString::fromUtf8("sie ist zu groß."));
    const QByteArray bytes = in.readAll();
    vexo::TRunRecord r;
    std::string error;
    bool badVersion = false;
    if (!vexo::ParseRecord(bytes.toStdString(), r, error, badVersion))
        return refuse(QString::fromStdString(error));
    if (r.inputs.ticks.empty())
        return refuse(QString::fromUtf8("sie enthält keine Ablesung der Uhr."));

    // The readings are pairs of value and repeat count. If the first is 5000 three times,
    // startMark becomes 5000 and two repeats remain; a count of one removes the pair.
    auto p = std::make_unique<TPlayback>();
    p->keys = r.inputs.keys;
    p->seed = r.inputs.seed;
    p->startMark = r.inputs.ticks.front().first;
    p->ticks = r.inputs.ticks;
    // The first reading started the game clock; the run reads the rest.
    if (--p->ticks.front().second == 0)
        p->ticks.erase(p->ticks.begin());
    p->end = r.steps;

    QStringList lines;
    for (const std::string& l : r.source)
        lines << QString::fromStdString(l);
    LoadCodeText(lines.join('\n'));
    // Armed only around StepProgram, so a playback that this start does not take up cannot slip
    // into a later run.
    playbackArmed = std::move(p);
    // Paused before the first statement: Start plays it, F7 steps through it.
    StepProgram();
    playbackArmed.reset();
    // By now the editor already holds the recording's text, and it stays there after the refusal.
    if (!IsRunning()) {
        playback.reset();
        return refuse(QString::fromUtf8("ihr Programmtext lässt sich nicht übersetzen."));
    }
    statusBar()->showMessage(QString::fromUtf8("Aufzeichnung %1: %2 Schritte, %3 Tasten. Start spielt sie ab, F7 geht "
                                               "Schritt für Schritt.")
                                 .arg(QFileInfo(file).fileName(), de(r.steps), de(static_cast<long long>(r.inputs.keys.size()))));
    return true;
}
