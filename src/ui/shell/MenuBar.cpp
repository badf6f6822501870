/*
 * Builds the main window's six menus and keeps their titles, enabled states, check marks and
 * shortcuts in step with the shared services. Each item is made through add, and its closure reads
 * the services again when chosen, so items that find a needed service or selection missing do
 * nothing. Change signals from the hub, error manager, interface state and the optional keyboard
 * handler, updater and project files all call scheduleRefresh, which collapses into one refresh
 * per turn. refresh reads the current state, starts watching the compositor's history once
 * compositor mode has a model, and rebuilds the Open Recent submenu.
 */
#include "ui/shell/MenuBar.h"

#include "app/AppUpdater.h"
#include "app/HelpManager.h"
#include "app/KeyboardHandler.h"
#include "app/ProjectCommands.h"
#include "app/UIStateController.h"
#include "compositor/StageCompositorViewModel.h"
#include "diagnostics/ErrorManager.h"
#include "platform/UndoManager.h"
#include "platform/UserDefaults.h"
#include "playout/PlaybackController.h"
#include "playout/PlaylistManager.h"
#include "project/ProjectFileManager.h"
#include "ui/common/MenuText.h"
#include "ui/shell/MenuRules.h"

#include <QMainWindow>
#include <QMenuBar>

namespace tv::ui {

namespace {

// kSortName is both the item's title and the name handed to the sort operation; the renumber
// operation gets kRenumberName, which differs from its item's title "Renumber All Cues".
constexpr const char* kSortName = "Sort Playlist by Cue Number";
constexpr const char* kRenumberName = "Renumber Cues";

}  // namespace

// The build steps must run before refresh, which dereferences the actions they create. hub, errors
// and interfaceState are used without null checks, so they must be set; the keyboard handler,
// updater and project files are optional.
MenuBar::MenuBar(QMainWindow& window, const PanelServices& services)
    : QObject(&window), window_(window), services_(services)
{
    buildFile();
    buildEdit();
    buildCues();
    buildControl();
    buildView();
    buildHelp();
    // One shared closure, so every watched change only requests a coalesced refresh.
    auto changed = [this] { scheduleRefresh(); };
    connect(services_.hub, &playout::PlaylistManager::objectWillChange, this, changed);
    connect(services_.hub, &playout::PlaylistManager::undoStackChanged, this, changed);
    connect(services_.hub, &playout::PlaylistManager::redoStackChanged, this, changed);
    if (services_.keyboard)
        connect(services_.keyboard, &app::KeyboardHandler::bindingsChanged, this, changed);
    connect(services_.errors, &diagnostics::ErrorManager::isLogDrawerOpenChanged, this, changed);
    connect(services_.interfaceState, &app::UIStateController::changed, this, changed);
    connect(services_.hub, &playout::PlaylistManager::isCompositorModeChanged, this, changed);
    connect(services_.hub, &playout::PlaylistManager::isProjectOutputActiveChanged, this, changed);
    if (services_.updater)
        connect(services_.updater, &app::AppUpdater::canCheckForUpdatesChanged, this, changed);
    // projectFiles is a callback; only the manager it returns at construction is watched for
    // recent-project changes.
    if (project::ProjectFileManager* files = services_.projectFiles ? services_.projectFiles() : nullptr)
        connect(files, &project::ProjectFileManager::recentProjectsChanged, this, changed);
    // Runs at once rather than scheduled, so every item has its proper text and state before the
    // menus are first shown.
    refresh();
}

// The title goes through menuText. Qt::ApplicationShortcut lets the key fire in any window of the
// application, not only this one; an empty key sequence sets no shortcut. run is moved into the
// slot closure.
QAction* MenuBar::add(QMenu* menu, const QString& title, const QKeySequence& key, std::function<void()> run)
{
    QAction* action = menu->addAction(menuText(title));
    action->setShortcut(key);
    action->setShortcutContext(Qt::ApplicationShortcut);
    connect(action, &QAction::triggered, this, [run = std::move(run)] { run(); });
    return action;
}

void MenuBar::buildFile()
{
    QMenu* file = window_.menuBar()->addMenu(QStringLiteral("&File"));
    // Calls projectFiles again each time an item is chosen, so the items see the manager current
    // at that moment and do nothing while it is null.
    auto files = [this] { return services_.projectFiles ? services_.projectFiles() : nullptr; };
    add(file, QStringLiteral("New Project"), QKeySequence(Qt::CTRL | Qt::Key_N), [this] {
        if (services_.projectCommands)
            services_.projectCommands->newProject();
    });
    file->addSeparator();
    add(file, QStringLiteral("Open Project..."), QKeySequence(Qt::CTRL | Qt::Key_O), [this] {
        if (services_.projectCommands)
            services_.projectCommands->openProject();
    });
    // Empty here; refreshRecent fills it on every refresh.
    recent_ = file->addMenu(QStringLiteral("Open Recent"));
    add(file, QStringLiteral("Save Project"), QKeySequence(Qt::CTRL | Qt::Key_S), [files] {
        if (auto* f = files())
            f->saveProject();
    });
    add(file, QStringLiteral("Save Project As..."), QKeySequence(Qt::CTRL | Qt::SHIFT | Qt::Key_S), [files] {
        if (auto* f = files())
            f->saveProjectAs();
    });
    file->addSeparator();
    add(file, QStringLiteral("Import Files..."), QKeySequence(), [files] {
        if (auto* f = files())
            f->showAddMediaPanel();
    });
    add(file, QStringLiteral("Import Image Sequence (DPX/PNG/EXR)..."), QKeySequence(Qt::CTRL | Qt::SHIFT | Qt::Key_I),
        [files] {
            if (auto* f = files())
                f->showImportSequencePanel();
        });
    add(file, QStringLiteral("Locate Show Folder / Batch Relink..."), QKeySequence(Qt::CTRL | Qt::Key_I), [files] {
        if (auto* f = files())
            f->batchRelinkFromShowFolder();
    });
    // The item exists only when the callback is given; Quit below follows the same rule.
    if (services_.scanWatchfolders)
        add(file, QStringLiteral("Scan Watchfolders Now"), QKeySequence(Qt::CTRL | Qt::SHIFT | Qt::Key_R),
            services_.scanWatchfolders);
    // Kept so refresh can enable it from the cue state.
    clearPlaylist_ = add(file, QStringLiteral("Clear Playlist"), QKeySequence(),
                         [this] { services_.hub->playbackController().clearPlaylist(); });
    file->addSeparator();
    add(file, QStringLiteral("Close Window"), QKeySequence(Qt::CTRL | Qt::Key_W), [this] { window_.close(); });
    if (services_.quit)
        add(file, QStringLiteral("Quit"), QKeySequence(Qt::CTRL | Qt::Key_Q), services_.quit);
}

void MenuBar::buildEdit()
{
    QMenu* edit = window_.menuBar()->addMenu(QStringLiteral("&Edit"));
    // The history is chosen again when the item is chosen.
    undo_ = add(edit, QStringLiteral("Undo"), QKeySequence(Qt::CTRL | Qt::Key_Z), [this] {
        platform::UndoManager& history = activeUndoManager();
        // Enablement is updated only on a later turn, so it can lag a change; the check stops an
        // undo on an empty history in that gap.
        if (history.canUndo())
            history.undo();
    });
    redo_ = add(edit, QStringLiteral("Redo"), QKeySequence(Qt::CTRL | Qt::SHIFT | Qt::Key_Z), [this] {
        platform::UndoManager& history = activeUndoManager();
        if (history.canRedo())
            history.redo();
    });
    // Both the separator and the item exist only when openSettings is given.
    if (services_.openSettings) {
        edit->addSeparator();
        add(edit, QStringLiteral("Preferences..."), QKeySequence(Qt::CTRL | Qt::Key_Comma), services_.openSettings);
    }
}

void MenuBar::buildCues()
{
    QMenu* cues = window_.menuBar()->addMenu(QStringLiteral("&Cues"));
    // The operations read the selection again when chosen.
    duplicate_ = add(cues, QStringLiteral("Duplicate Selected Cue"), QKeySequence(), [this] {
        // selectedItem is optional; with no selection the item does nothing. Duplicate takes the
        // whole cue, delete only its id.
        if (const auto& cue = services_.hub->selectedItem())
            services_.hub->playbackController().duplicateItem(*cue);
    });
    remove_ = add(cues, QStringLiteral("Delete Selected Cue"), QKeySequence(), [this] {
        if (const auto& cue = services_.hub->selectedItem())
            services_.hub->playbackController().deleteItem(cue->id);
    });
    cues->addSeparator();
    sort_ = add(cues, QString::fromLatin1(kSortName), QKeySequence(), [this] {
        services_.hub->playbackController().sortPlaylistByCueNumber(QString::fromLatin1(kSortName));
    });
    renumber_ = add(cues, QStringLiteral("Renumber All Cues"), QKeySequence(), [this] {
        services_.hub->playbackController().renumberCues(QString::fromLatin1(kRenumberName));
    });
}

void MenuBar::buildControl()
{
    QMenu* control = window_.menuBar()->addMenu(QStringLiteral("Co&ntrol"));
    // Greyed until the patch bay's window is part of the views.
    patchBay_ = add(control, QString::fromLatin1(menu_rules::kOutputPatchBay),
                    QKeySequence(Qt::CTRL | Qt::SHIFT | Qt::Key_M), [this] {
                        if (services_.showPatchBay)
                            services_.showPatchBay();
                    });
    // Set once here; refresh never changes it.
    patchBay_->setEnabled(static_cast<bool>(services_.showPatchBay));
    control->addSeparator();
    // Leaving compositor mode needs no model, while entering does nothing without one. The preview
    // is prepared before the mode flag turns on.
    compositorMode_ = add(control, QString::fromLatin1(menu_rules::kEnterCompositorMode),
                          QKeySequence(Qt::CTRL | Qt::SHIFT | Qt::Key_E), [this] {
                              playout::PlaylistManager& hub = *services_.hub;
                              if (hub.isCompositorMode()) {
                                  hub.leaveCompositorMode();
                                  return;
                              }
                              compositor::StageCompositorViewModel* model = compositorModel();
                              if (!model)
                                  return;
                              model->preparePreview();
                              hub.setIsCompositorMode(true);
                          });
}

void MenuBar::buildHelp()
{
    QMenu* help = window_.menuBar()->addMenu(QStringLiteral("&Help"));
    // Lets the tooltip that refresh puts on "Check for Updates..." show inside the menu.
    help->setToolTipsVisible(true);
    add(help, QStringLiteral("Welcome to Tessaro Vanta..."), QKeySequence(), [this] { Q_EMIT showWelcomeOnboarding(); });
    if (const app::HelpManager* manager = services_.help) {
        help->addSeparator();
        add(help, QStringLiteral("Tessaro Vanta User Manual"), QKeySequence(Qt::Key_F1),
            [manager] { (void)manager->openUserManual(); });
        help->addSeparator();
        add(help, QStringLiteral("Contact Support & Feedback..."), QKeySequence(),
            [manager] { manager->contactSupport(QString::fromLatin1(app::HelpManager::kSupportSubject)); });
        add(help, QStringLiteral("Online Documentation & Website..."), QKeySequence(),
            [manager] { (void)manager->openWebsite(); });
    }
    if (services_.updater) {
        help->addSeparator();
        // Stays null without an updater, which is why refresh checks it before use.
        checkForUpdates_ = add(help, QStringLiteral("Check for Updates..."), QKeySequence(),
                               [this] { services_.updater->checkForUpdates(); });
    }
}

void MenuBar::buildView()
{
    QMenu* view = window_.menuBar()->addMenu(QStringLiteral("&View"));
    // The check mark is set from the service in refresh, so the toggled value shown follows
    // interfaceState.
    showFPS_ = add(view, QStringLiteral("Show FPS"), QKeySequence(),
                   [this] { services_.interfaceState->setShowFPS(!services_.interfaceState->showFPS()); });
    showFPS_->setCheckable(true);
    showLog_ = add(view, QStringLiteral("Show Error & Diagnostic Log"), QKeySequence(),
                   [this] { services_.errors->setLogDrawerOpen(!services_.errors->isLogDrawerOpen()); });
    showLog_->setCheckable(true);
    view->addSeparator();
    // Nothing in this class watches the window's full-screen state, so the item schedules the
    // refresh that retitles it itself.
    fullScreen_ = add(view, QStringLiteral("Enter Full Screen"), QKeySequence(Qt::Key_F11), [this] {
        if (window_.isFullScreen())
            window_.showNormal();
        else
            window_.showFullScreen();
        scheduleRefresh();
    });
}

void MenuBar::scheduleRefresh()
{
    // refreshSoon_ calls refresh on a later turn; several requests in one turn give a single call.
    refreshSoon_.request();
}

compositor::StageCompositorViewModel* MenuBar::compositorModel() const
{
    return services_.stageCompositor ? services_.stageCompositor() : nullptr;
}

// Falls back to the cue list's history when compositor mode is on but no compositor model exists
// yet; for example, entering the mode through the hub before a model is made still gives Undo the
// cue list's history.
platform::UndoManager& MenuBar::activeUndoManager() const
{
    if (services_.hub->isCompositorMode()) {
        if (compositor::StageCompositorViewModel* model = compositorModel())
            return model->undoManager();
    }
    return services_.hub->undoManager();
}

// Connects each model once; watchedCompositor_ is a QPointer, so it reads null after its model is
// destroyed and a new model is then connected. Skipping a model already watched avoids duplicate
// connections and doubled refresh requests.
void MenuBar::watchCompositorHistory()
{
    compositor::StageCompositorViewModel* model = compositorModel();
    if (!model || model == watchedCompositor_)
        return;
    watchedCompositor_ = model;
    auto changed = [this] { scheduleRefresh(); };
    const platform::UndoManager* history = &model->undoManager();
    connect(history, &platform::UndoManager::didCloseGroup, this, changed);
    connect(history, &platform::UndoManager::didUndo, this, changed);
    connect(history, &platform::UndoManager::didRedo, this, changed);
    // A cleared history announces nothing of its own; the model does.
    connect(model, &compositor::StageCompositorViewModel::timelineChanged, this, changed);
    connect(model, &compositor::StageCompositorViewModel::isDirtyChanged, this, changed);
}

void MenuBar::refresh()
{
    // Counts every run, scheduled or direct; refreshCount() exposes it.
    ++refreshCount_;
    playout::PlaylistManager& hub = *services_.hub;
    // Only reached in compositor mode, so the compositor's history is watched from the first
    // refresh in that mode on.
    if (hub.isCompositorMode())
        watchCompositorHistory();
    const platform::UndoManager& undo = activeUndoManager();
    undo_->setText(menuText(menu_rules::undoTitle(undo.canUndo(), undo.undoActionName())));
    undo_->setEnabled(undo.canUndo());
    redo_->setText(menuText(menu_rules::redoTitle(undo.canRedo(), undo.redoActionName())));
    redo_->setEnabled(undo.canRedo());

    // The four cue items take their enablement from menu_rules applied to the selection, the
    // show-mode lock and the item count.
    const menu_rules::CueMenuState cues{hub.selectedItem().has_value(), hub.isShowModeLocked(),
                                        static_cast<qsizetype>(hub.items().size())};
    clearPlaylist_->setEnabled(menu_rules::isClearPlaylistEnabled(cues));
    duplicate_->setEnabled(menu_rules::isDuplicateOrDeleteEnabled(cues));
    remove_->setEnabled(menu_rules::isDuplicateOrDeleteEnabled(cues));
    sort_->setEnabled(menu_rules::isSortEnabled(cues));
    renumber_->setEnabled(menu_rules::isRenumberEnabled(cues));
    // The shortcuts are taken from the current bindings on every refresh, so a rebinding reaches
    // the menu after bindingsChanged.
    if (services_.keyboard) {
        duplicate_->setShortcut(menu_rules::keyEquivalent(services_.keyboard->shortcut(app::KeyboardAction::duplicateItem)));
        remove_->setShortcut(menu_rules::keyEquivalent(services_.keyboard->shortcut(app::KeyboardAction::deleteItem)));
    }
    showFPS_->setChecked(services_.interfaceState->showFPS());
    showLog_->setChecked(services_.errors->isLogDrawerOpen());
    fullScreen_->setText(
        menuText(window_.isFullScreen() ? QStringLiteral("Exit Full Screen") : QStringLiteral("Enter Full Screen")));
    compositorMode_->setText(menuText(QString::fromLatin1(hub.isCompositorMode() ? menu_rules::kExitCompositorMode
                                                                                  : menu_rules::kEnterCompositorMode)));
    if (checkForUpdates_) {
        // The show is read first; the outputs only when no show is active.
        const bool showActive = hub.isShowActive();
        const bool outputsActive = !showActive && hub.isProjectOutputActive();
        // Enablement also depends on whether the updater can check now, while the tooltip depends
        // only on the two activity flags.
        checkForUpdates_->setEnabled(
            menu_rules::isCheckForUpdatesEnabled(services_.updater->canCheckForUpdates(), showActive, outputsActive));
        checkForUpdates_->setToolTip(menu_rules::checkForUpdatesToolTip(showActive, outputsActive));
    }
    // The submenu is rebuilt in full on every refresh rather than patched.
    refreshRecent();
}

void MenuBar::refreshRecent()
{
    // clear removes every item; those the menu owns are deleted along with their connections.
    recent_->clear();
    project::ProjectFileManager* files = services_.projectFiles ? services_.projectFiles() : nullptr;
    const auto projects = files ? files->recentProjects() : std::vector<model::RecentProject>{};
    // With no project manager or no entries, the submenu shows one disabled placeholder and no
    // Clear item.
    if (projects.empty()) {
        recent_->addAction(QString::fromLatin1(menu_rules::kNoRecentProjects))->setEnabled(false);
        return;
    }
    for (const model::RecentProject& entry : projects) {
        QAction* item = recent_->addAction(menuText(entry.name));
        // url and bookmark are copied into the closure, so choosing the item does not depend on
        // the entry list that produced it.
        connect(item, &QAction::triggered, this, [this, url = entry.url, bookmark = entry.bookmark] {
            if (services_.projectCommands)
                services_.projectCommands->openRecent(url, bookmark);
        });
    }
    recent_->addSeparator();
    // Removes the recent-projects key from the injected defaults, or the standard ones when none
    // are injected, then empties the manager's list if one was found during this refresh.
    connect(recent_->addAction(QString::fromLatin1(menu_rules::kClearRecentMenu)), &QAction::triggered, this,
            [this, files] {
                auto& defaults = services_.defaults ? *services_.defaults : platform::UserDefaults::standard();
                (void)defaults.remove(QString::fromLatin1(menu_rules::kRecentProjectsKey));
                if (files)
                    files->setRecentProjects({});
            });
}

}  // namespace tv::ui
