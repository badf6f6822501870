#pragma once
// KeyboardHandler: turns key presses anywhere in the application into show
// actions. It keeps the binding of every KeyboardAction and the index from
// shortcut to action, filters the presses as an application event filter
// (not while a menu, a list or a completer pops up, under a modal dialog, in
// a sheet, in the preferences window or while a text field has focus) and
// performs the bound action on the hub, or in
// the stage compositor mode mostly on the compositor's editing model. It
// answers Qt's ShortcutOverride with a dry run of the same rules, so that a
// bound show key beats a menu shortcut. It also serves the shortcut editor:
// recording, clearing and resetting bindings, refusing the menus' fixed
// shortcuts and keeping the notice text. Customised bindings persist
// through a KeyboardShortcutStore. Main thread only.

#include "app/KeyboardAction.h"
#include "app/KeyboardShortcut.h"

#include <QHash>
#include <QList>
#include <QObject>
#include <QPointer>

#include <functional>
#include <memory>
#include <optional>
#include <vector>

class QKeyEvent;
class QWidget;

namespace tv::compositor {
class StageCompositorViewModel;
}
namespace tv::diagnostics {
class ErrorManager;
}
namespace tv::playout {
class PlaylistManager;
}

namespace tv::app {

class KeyboardShortcutStore;
struct KeyPressSituation;

class KeyboardHandler final : public QObject {
    Q_OBJECT

public:
    static constexpr const char* kUnassigned = "Unassigned";
    static constexpr const char* kUndecodableTitle = "Keyboard Shortcuts Reset";
    static constexpr const char* kUndecodableMessage =
        "The saved keyboard shortcuts could not be read (%1); the factory shortcuts are in use.";

    struct Options {
        // None: memory under a test harness, else the standard user defaults.
        KeyboardShortcutStore* store = nullptr;
        std::optional<bool> isTestHarness;                  // none: TV_TEST_HARNESS=1 decides
        diagnostics::ErrorManager* errorManager = nullptr;  // none: ErrorManager::shared()
    };

    KeyboardHandler();
    explicit KeyboardHandler(Options options);
    ~KeyboardHandler() override;

    KeyboardHandler(const KeyboardHandler&) = delete;
    KeyboardHandler& operator=(const KeyboardHandler&) = delete;

    // Held weakly; without it nothing is performed.
    void setPlaylistManager(playout::PlaylistManager* manager);
    // The compositor's editing model the compositor-mode keys act on, asked
    // at each press; none (or null): those keys do nothing.
    void setStageCompositor(std::function<compositor::StageCompositorViewModel*()> model);
    // Puts the popped-out stage canvas into full screen or back (nothing
    // while it is not shown); none: the key does nothing.
    void setCanvasFullScreenToggle(std::function<void()> toggle);
    // Installs the application event filter once; stopMonitoring removes it.
    void startMonitoring();
    void stopMonitoring();
    [[nodiscard]] bool isMonitoring() const { return isMonitoring_; }

    // ---- bindings ----
    [[nodiscard]] const KeyboardBindings& bindings() const { return bindings_; }
    [[nodiscard]] std::optional<KeyboardShortcut> shortcut(KeyboardAction action) const;
    // The bound shortcut's display string, or "Unassigned".
    [[nodiscard]] QString displayString(KeyboardAction action) const;
    // The binding differs from the factory one (unassigned counts).
    [[nodiscard]] bool isCustomized(KeyboardAction action) const;
    [[nodiscard]] bool isAnyCustomized() const;
    // Binds (or, with none, unbinds) `action`; every other action holding
    // the shortcut loses it. The actions that lost it, by raw value.
    std::vector<KeyboardAction> setShortcut(const std::optional<KeyboardShortcut>& shortcut, KeyboardAction action);
    void resetToDefault(KeyboardAction action);
    void resetAllToDefaults();

    // ---- the shortcut editor ----
    [[nodiscard]] const std::optional<KeyboardAction>& recordingAction() const { return recordingAction_; }
    // Asking for the action being recorded stops recording; clears the notice.
    void toggleRecording(KeyboardAction action);
    void cancelRecording();
    // Clears the action's binding and the notice.
    void clearShortcut(KeyboardAction action);
    [[nodiscard]] const std::optional<QString>& bindingNotice() const { return bindingNotice_; }
    // Records one press for the action being recorded; false when not recording.
    bool recordShortcut(quint16 keyCode, const std::optional<QString>& characters, quint32 modifierFlags);
    [[nodiscard]] static std::optional<QString> reassignmentNotice(const std::optional<KeyboardShortcut>& shortcut,
                                                                   const std::vector<KeyboardAction>& displaced);
    // The windows where presses never perform and where recording happens;
    // held weakly.
    void addExcludedWindow(QWidget* window);

    // ---- matching and performing ----
    [[nodiscard]] std::optional<KeyboardAction> action(quint16 keyCode, const std::optional<QString>& characters,
                                                       quint32 modifierFlags) const;
    // What a matched action does (Return: GO on the hub).
    void perform(KeyboardAction action);

    // ---- persistence ----
    // {"takeGo":{"shortcut":{...}},"togglePlayPause":{}}: the customised
    // actions only; none when every binding is the factory's.
    [[nodiscard]] static std::optional<QByteArray> encodeCustomizations(const KeyboardBindings& bindings);
    // The factory bindings with the document's customisations applied
    // (reserved shortcuts and unknown names skipped); a failure names what
    // could not be read.
    [[nodiscard]] static model::Result<KeyboardBindings> applyCustomizations(const QByteArray& document);
    void saveBindings();
    void loadBindings();

Q_SIGNALS:
    void bindingsChanged();
    void recordingActionChanged();
    void bindingNoticeChanged();

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void setBindings(KeyboardBindings bindings);
    void setRecordingAction(std::optional<KeyboardAction> action);
    void setBindingNotice(std::optional<QString> notice);
    void rebuildIndex();
    [[nodiscard]] KeyPressSituation situationOf(QObject* receiver, const QKeyEvent& event) const;
    [[nodiscard]] bool isExcluded(const QWidget* window) const;
    void performPlayout(KeyboardAction action);
    void performCompositor(KeyboardAction action, compositor::StageCompositorViewModel& model);

    Options options_;
    std::unique_ptr<KeyboardShortcutStore> ownStore_;
    KeyboardShortcutStore* store_ = nullptr;
    QPointer<playout::PlaylistManager> manager_;
    std::function<compositor::StageCompositorViewModel*()> stageCompositor_;
    std::function<void()> toggleCanvasFullScreen_;
    bool isMonitoring_ = false;
    KeyboardBindings bindings_;
    QHash<KeyboardShortcut, KeyboardAction> actionsByShortcut_;
    std::optional<KeyboardAction> recordingAction_;
    std::optional<QString> bindingNotice_;
    QList<QPointer<QWidget>> excludedWindows_;
};

}  // namespace tv::app
