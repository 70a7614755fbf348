// TfrmBrixelBuilderIDE: the product window. It owns the game sandbox and shows the board, the
// preview, the scores and the game's environment values, and hands the arrow keys to the program.
#pragma once

#include <memory>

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

protected:
    void resizeEvent(QResizeEvent* e) override;
    void HistoryStart() override;
    void HistoryStepped(long long step) override;
    long long HistoryLast() const override;
    bool HistorySeek(long long step) override;
    void HistoryBranch() override;
    void HistoryClear() override;
    void HistoryMark(long long step, TTimelineBar::TMarkKind kind) override;
    std::size_t HistoryMarkCount() const override;
    void HistoryMarks(std::vector<TTimelineBar::TMark>& out) const override;
    bool eventFilter(QObject* obj, QEvent* e) override;

private:
    void createGameView();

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
