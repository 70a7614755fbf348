// TfrmBrixelBuilderIDE: the product window. It owns the game sandbox and shows the board, the
// preview, the scores and the game's environment values, and hands the arrow keys to the program.
#pragma once

#include <functional>
#include <memory>

#include "fVexoIDE.h"

class QCheckBox;
class QLabel;
class QListWidget;
class TDrawGrid;
class TfrmAbout;
class TfrmSplash;
class TGameSpeaker;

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
    void RepaintSandBox() override;
    void ClearSandBoxView() override;
    QWidget* getSplash() override;
    std::string getUpdateUrl() override;
    std::string getVersion() override;
    void ShowAbout() override;
    void UpdateRunActions() override;

    // The world of the run the window shows.
    const vexo::TSandboxBrixel* game() const;
    TDrawGrid* board() const { return dg; }
    TDrawGrid* previewGrid() const { return dgVorschau; }
    void SandboxRefresh();
    void PnGridResize();
    void dgMouseMove(QPoint pos);
    // The About window once it has been asked for.
    TfrmAbout* aboutWindow() const { return frmAbout; }
    // Tells the board and the game's events to screen readers.
    TGameSpeaker* gameSpeaker() const { return speaker; }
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
    bool PlayingRecording() const;

protected:
    void resizeEvent(QResizeEvent* e) override;
    void ZoomSandBoxView(double factor) override;
    void ThemeSandBoxView(bool highContrast) override;
    void Announce(const QString& text) override;
    bool eventFilter(QObject* obj, QEvent* e) override;

private:
    void createGameView();
    void createRecordActions();
    using TFileDialog = std::function<QString(const QString& dir, const QString& filter)>;
    QString AskRecordFile(const TFileDialog& dialog) const;
    // A key of the learner for the program, by way of the session.
    void GameKey(vexo::TKey key);

    // The game's functions for the help and the completion list; the run has its own world.
    std::unique_ptr<vexo::TSandboxBrixel> sb;
    QWidget* PnGrid = nullptr;
    TDrawGrid* dg = nullptr;
    TDrawGrid* dgVorschau = nullptr;
    QLabel* LLevel = nullptr;
    QLabel* LPunkte = nullptr;
    QLabel* LReihen = nullptr;
    QCheckBox* cbVirtual = nullptr;
    QListWidget* LBoxSysVars = nullptr;
    QWidget* pnInput = nullptr;
    QWidget* pnSystem = nullptr;
    QLabel* LAnsage = nullptr;
    TGameSpeaker* speaker = nullptr;
    bool contrastTiles = false;
    // Made on first use, kept until the window goes.
    TfrmSplash* frmSplash = nullptr;
    TfrmAbout* frmAbout = nullptr;
};
