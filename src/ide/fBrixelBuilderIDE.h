// TfrmBrixelBuilderIDE: the product window. It owns the game sandbox and shows the board, the
// preview, the scores and the game's environment values, and hands the arrow keys to the program.
#pragma once

#include <map>
#include <memory>
#include <vector>

#include "fVexoIDE.h"
#include "uTimeline.h"

class QCheckBox;
class QLabel;
class QListWidget;
class TDrawGrid;
class TfrmAbout;
class TfrmSplash;

namespace vexo {
class TSandboxBrixel;
}

class TfrmBrixelBuilderIDE : public TfrmVexoIDE {
    Q_OBJECT
public:
    explicit TfrmBrixelBuilderIDE(QWidget* parent = nullptr);
    ~TfrmBrixelBuilderIDE() override;

    vexo::TVexoSandBox* sandbox() override;
    void ReloadSandBox() override;
    void ResetSandBox() override;
    void ClearSandBoxView() override;
    void ListenToGameEvents(bool on) override;
    QWidget* getSplash() override;
    std::string getUpdateUrl() override;
    std::string getVersion() override;
    void ShowAbout() override;
    void UpdateRunActions() override;

    vexo::TSandboxBrixel* game() const { return sb.get(); }
    TDrawGrid* board() const { return dg; }
    TDrawGrid* previewGrid() const { return dgVorschau; }
    void SandboxRefresh();
    void PnGridResize();
    void dgMouseMove(QPoint pos);
    // The About window once it has been asked for.
    TfrmAbout* aboutWindow() const { return frmAbout; }
    // The web-site address: the settings file's "infourl", else the build's.
    QString InfoUrl() const;

    QAction *AcLeft = nullptr, *AcRight = nullptr, *AcDown = nullptr, *AcRotate = nullptr;
    QAction *AcSaveRecord = nullptr, *AcPlayRecord = nullptr;

    // "Aufzeichnung speichern …": writes the current run's recording (as `vexo run --replay` reads
    // it) after running it once more without the window to prove it and to fill in its output;
    // false when there is none, the learner cancels, or it cannot be written (FaultBox says why).
    bool SaveRecording(const QString& fileName = QString());
    // "Aufzeichnung abspielen …": loads a recording's program text and starts it paused; its keys and
    // clock readings drive the run up to the recorded end, then it goes on live.
    bool PlayRecording(const QString& fileName = QString());
    bool PlayingRecording() const { return playback != nullptr; }

protected:
    void resizeEvent(QResizeEvent* e) override;
    void HistoryStart() override;
    void HistoryStepped(long long step) override;
    long long HistoryLast() const override;
    bool HistorySeek(long long step) override;
    void HistoryBranch() override;
    void HistoryClear() override;
    long long HistoryAllows(long long wanted) override;
    void HistoryMark(long long step, TTimelineBar::TMarkKind kind) override;
    std::uint64_t HistoryMarkVersion() const override;
    void HistoryMarks(std::vector<TTimelineBar::TMark>& out) const override;
    bool eventFilter(QObject* obj, QEvent* e) override;

private:
    void createGameView();
    void createRecordActions();
    using TFileDialog = std::function<QString(const QString& dir, const QString& filter)>;
    QString AskRecordFile(const TFileDialog& dialog) const;
    void installTickSource();
    // The value the game view shows for zTicks.
    int ProgramTicks() const;

    // A recording being played: its keys and clock readings, handed to the run in place of the
    // learner's keys and the wall clock up to its last step.
    struct TPlayback {
        TPlayback() = default;
        TPlayback(const TPlayback&) = delete;  // the reader points into its own readings
        TPlayback& operator=(const TPlayback&) = delete;
        std::map<long long, vexo::TKey> keys;
        vexo::TTickRuns ticks;  // after the first (the start mark)
        std::uint32_t seed = 0;
        std::uint32_t startMark = 0;
        long long end = 0;
        vexo::TTickReader reader{&ticks};
        // The program read the clock more often than the recorded run did.
        bool diverged = false;
        std::uint32_t Next();
    };
    std::unique_ptr<TPlayback> playback;
    // Set by PlayRecording for the start that follows.
    std::unique_ptr<TPlayback> playbackArmed;
    void EndPlayback(const QString& why);
    // What the current run started from, for its recording.
    std::vector<std::string> runSource;
    std::uint32_t runSeed = 0;
    std::uint32_t runStartMark = 0;

    std::unique_ptr<vexo::TSandboxBrixel> sb;
    // The history of the current run, for going back (null on the tree engine).
    std::unique_ptr<vexo::TTimeline> timeline;
    QWidget* PnGrid = nullptr;
    TDrawGrid* dg = nullptr;
    TDrawGrid* dgVorschau = nullptr;
    QLabel* LLevel = nullptr;
    QLabel* LPunkte = nullptr;
    QLabel* LReihen = nullptr;
    QCheckBox* cbVirtual = nullptr;
    QListWidget* LBoxSysVars = nullptr;
    // The game's events pause the program only while one is ticked on "Anhalten bei"; the
    // timeline's marks take them always.
    bool listenGame = false;
    bool tickSourceSet = false;
    // Made on first use, kept until the window goes.
    TfrmSplash* frmSplash = nullptr;
    TfrmAbout* frmAbout = nullptr;
};
