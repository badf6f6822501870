#pragma once
// The main window's menus: File, Edit, Cues, Control, View and Help. Undo
// and Redo act on the stage compositor's history while its mode is on. Linux
// has no application menu: Quit sits under File, Preferences under Edit and
// "Check for Updates..." under Help. Titles,
// enablement, the recent projects and the key equivalents of the two
// rebindable cue items follow the hub, the keyboard handler, the error
// manager and the interface state, refreshed at most once per event-loop
// turn after a change. Main thread only.

#include "ui/PanelServices.h"
#include "ui/common/CoalescedRefresh.h"

#include <QObject>

#include <QPointer>

class QAction;
class QMainWindow;
class QMenu;

namespace tv::platform {
class UndoManager;
}

namespace tv::ui {

class MenuBar final : public QObject {
    Q_OBJECT

public:
    MenuBar(QMainWindow& window, const PanelServices& services);

    // Refreshes on the next turn; several calls in one turn refresh once.
    void scheduleRefresh();
    void refresh();
    [[nodiscard]] int refreshCount() const { return refreshCount_; }

Q_SIGNALS:
    // "Welcome to Tessaro Vanta..." was chosen; the window shows the welcome sheet.
    void showWelcomeOnboarding();

private:
    void buildFile();
    void buildEdit();
    void buildCues();
    void buildControl();
    void buildView();
    void buildHelp();
    void refreshRecent();
    // The compositor's model once made; null before.
    [[nodiscard]] compositor::StageCompositorViewModel* compositorModel() const;
    // The compositor's history in compositor mode, else the cue list's.
    [[nodiscard]] platform::UndoManager& activeUndoManager() const;
    void watchCompositorHistory();
    QAction* add(QMenu* menu, const QString& title, const QKeySequence& key, std::function<void()> run);

    QMainWindow& window_;
    PanelServices services_;
    CoalescedRefresh refreshSoon_{this, [this] { refresh(); }};
    int refreshCount_ = 0;
    QMenu* recent_ = nullptr;
    QAction* undo_ = nullptr;
    QAction* redo_ = nullptr;
    QAction* clearPlaylist_ = nullptr;
    QAction* duplicate_ = nullptr;
    QAction* remove_ = nullptr;
    QAction* sort_ = nullptr;
    QAction* renumber_ = nullptr;
    QAction* showFPS_ = nullptr;
    QAction* showLog_ = nullptr;
    QAction* fullScreen_ = nullptr;
    QAction* patchBay_ = nullptr;
    QAction* compositorMode_ = nullptr;
    QPointer<compositor::StageCompositorViewModel> watchedCompositor_;
    QAction* checkForUpdates_ = nullptr;
};

}  // namespace tv::ui
