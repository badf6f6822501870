/*
 * Watches every key press in the application through an event filter, turns each press into a
 * KeyPressSituation, lets decideKeyPress judge it, and then records, performs, swallows or lets
 * the press through. Qt's ShortcutOverride dry run takes the same decision, so a claimed press
 * never fires a menu shortcut. The bindings live in bindings_ with a reverse index,
 * actionsByShortcut_. Every change goes through setBindings, which rebuilds that index and signals
 * listeners, and then through saveBindings, which stores only the differences from the factory
 * bindings as JSON. The constructor loads them back. Performing goes to the playlist manager's
 * parts, or to the stage compositor's view model in compositor mode.
 */
#include "app/KeyboardHandler.h"

#include "app/CuePointEdits.h"
#include "app/KeyCodeMap.h"
#include "app/KeyPressFilter.h"
#include "app/KeyboardShortcutStore.h"
#include "compositor/StageCompositorViewModel.h"
#include "diagnostics/ErrorManager.h"
#include "model/PlaybackTimeTracker.h"
#include "platform/UserDefaults.h"
#include "playout/PlaybackController.h"
#include "playout/PlaybackEngine.h"
#include "playout/PlaylistManager.h"
#include "playout/PlayoutStateMachine.h"

#include <QApplication>
#include <QDialog>
#include <QInputMethodQueryEvent>
#include <QJsonDocument>
#include <QJsonObject>
#include <QKeyEvent>
#include <QWidget>

#include <algorithm>

namespace tv::app {

namespace {

// True only when the variable is exactly "1". It is used only when the options leave isTestHarness
// unset.
bool isTestHarnessEnvironment() { return qEnvironmentVariable("TV_TEST_HARNESS") == QLatin1String("1"); }

// A window-modal dialog is this program's sheet: the window is one,
// or one is open on it. A shown window-modal dialog is among the modal
// windows, so without any (`anyModal` false, the usual case of a show key)
// the window's widgets are not searched: that walk over every widget of the
// main window was a third of a Return's way to the engine.
bool isOrCarriesSheet(const QWidget* window, bool anyModal)
{
    if (!window)
        return false;
    if (window->windowModality() == Qt::WindowModal)
        return true;
    if (!anyModal)
        return false;
    const auto dialogs = window->findChildren<QDialog*>();
    return std::any_of(dialogs.begin(), dialogs.end(), [](const QDialog* dialog) {
        // Only shown, top-level, window-modal dialogs count, so a hidden or embedded child dialog
        // does not make the window a sheet.
        return dialog->isVisible() && dialog->isWindow() && dialog->windowModality() == Qt::WindowModal;
    });
}

// The key window's focus widget takes text: it answers the input method's
// ImEnabled query, as line edits, text editors and spin boxes do.
bool isTextInputFocused()
{
    QWidget* focus = QApplication::focusWidget();
    if (!focus)
        return false;
    // sendEvent delivers the query synchronously. A widget that does not answer leaves the value
    // invalid, which toBool reads as false.
    QInputMethodQueryEvent query(Qt::ImEnabled);
    QCoreApplication::sendEvent(focus, &query);
    return query.value(Qt::ImEnabled).toBool();
}

// Key events reach the application's filter twice for a widget (through
// its window and then the widget); the widget's delivery is the one taken.
// Plain windows (the program outputs) have only theirs.
bool isKeyTarget(QObject* receiver)
{
    // A widget is always taken. A plain QWindow is taken too, but a QWidgetWindow is not, because
    // it only carries a widget's press and taking it would handle that press twice.
    if (receiver->isWidgetType())
        return true;
    return receiver->isWindowType() && !receiver->inherits("QWidgetWindow");
}

}  // namespace

KeyboardHandler::KeyboardHandler() : KeyboardHandler(Options{}) {}

KeyboardHandler::KeyboardHandler(Options options) : options_(std::move(options))
{
    // An injected store is used as given and is not owned. Otherwise the handler owns one: an
    // in-memory store for the test harness, or one over the standard user defaults.
    store_ = options_.store;
    if (!store_) {
        if (options_.isTestHarness.value_or(isTestHarnessEnvironment()))
            ownStore_ = std::make_unique<InMemoryShortcutStore>();
        else
            ownStore_ = std::make_unique<UserDefaultsShortcutStore>(platform::UserDefaults::standard());
        store_ = ownStore_.get();
    }
    // Must follow the store's selection, because loading reads store_.
    loadBindings();
}

// Removes the filter so the application no longer calls into a destroyed handler.
KeyboardHandler::~KeyboardHandler() { stopMonitoring(); }

void KeyboardHandler::setPlaylistManager(playout::PlaylistManager* manager) { manager_ = manager; }

void KeyboardHandler::setStageCompositor(std::function<compositor::StageCompositorViewModel*()> model)
{
    stageCompositor_ = std::move(model);
}

void KeyboardHandler::setCanvasFullScreenToggle(std::function<void()> toggle)
{
    toggleCanvasFullScreen_ = std::move(toggle);
}

void KeyboardHandler::startMonitoring()
{
    // Calling this twice installs the filter once. Without an application nothing is installed and
    // isMonitoring_ stays false, so a later call can still succeed.
    if (isMonitoring_ || !QCoreApplication::instance())
        return;
    QCoreApplication::instance()->installEventFilter(this);
    isMonitoring_ = true;
}

void KeyboardHandler::stopMonitoring()
{
    if (!isMonitoring_)
        return;
    if (QCoreApplication::instance())
        QCoreApplication::instance()->removeEventFilter(this);
    isMonitoring_ = false;
}

// ---- bindings ----

std::optional<KeyboardShortcut> KeyboardHandler::shortcut(KeyboardAction action) const
{
    const auto found = bindings_.find(action);
    // No entry means the action is unassigned, after being cleared or displaced.
    return found == bindings_.end() ? std::nullopt : std::optional(found->second);
}

QString KeyboardHandler::displayString(KeyboardAction action) const
{
    const auto bound = shortcut(action);
    // An unbound action shows the kUnassigned text.
    return bound ? bound->displayString() : QString::fromLatin1(kUnassigned);
}

bool KeyboardHandler::isCustomized(KeyboardAction action) const
{
    const auto& factory = defaultKeyboardBindings();
    const auto found = factory.find(action);
    const std::optional<KeyboardShortcut> factoryShortcut =
        found == factory.end() ? std::nullopt : std::optional(found->second);
    // Both sides are optional, so a cleared action whose factory binding exists counts as
    // customised.
    return shortcut(action) != factoryShortcut;
}

bool KeyboardHandler::isAnyCustomized() const
{
    return std::any_of(kAllKeyboardActions.begin(), kAllKeyboardActions.end(),
                       [this](KeyboardAction action) { return isCustomized(action); });
}

std::vector<KeyboardAction> KeyboardHandler::setShortcut(const std::optional<KeyboardShortcut>& shortcut,
                                                         KeyboardAction action)
{
    // Works on a copy, so bindings_ changes once through setBindings and emits one signal.
    KeyboardBindings next = bindings_;
    std::vector<KeyboardAction> displaced;
    if (shortcut) {
        // Any other action holding the same shortcut loses it. For example, giving toggleLooping
        // duplicateItem's shortcut erases duplicateItem's entry, so displaced holds duplicateItem.
        // Re-assigning an action its own shortcut displaces nothing, because its own entry is
        // skipped.
        for (auto it = next.begin(); it != next.end();) {
            if (it->first != action && it->second == *shortcut) {
                displaced.push_back(it->first);
                it = next.erase(it);
            } else {
                ++it;
            }
        }
        next[action] = *shortcut;
    } else {
        next.erase(action);
    }
    // Apply first, then persist; the store receives only the differences from the factory.
    setBindings(std::move(next));
    saveBindings();
    // Sorted by raw name rather than enum order, so the notice lists "compositorCopy" before
    // "deleteItem".
    std::sort(displaced.begin(), displaced.end(),
              [](KeyboardAction a, KeyboardAction b) { return toString(a) < toString(b); });
    return displaced;
}

void KeyboardHandler::resetToDefault(KeyboardAction action)
{
    // Any recording in progress ends, whichever action it was for.
    setRecordingAction(std::nullopt);
    const KeyboardShortcut factory = defaultKeyboardBindings().at(action);
    const auto displaced = setShortcut(factory, action);
    // The factory shortcut may have been given to another action since; that action is displaced
    // and named in the notice.
    setBindingNotice(reassignmentNotice(factory, displaced));
}

void KeyboardHandler::resetAllToDefaults()
{
    setRecordingAction(std::nullopt);
    // The factory bindings replace everything at once, so nothing is displaced and the notice is
    // cleared.
    setBindings(defaultKeyboardBindings());
    saveBindings();
    setBindingNotice(std::nullopt);
}

void KeyboardHandler::setBindings(KeyboardBindings bindings)
{
    bindings_ = std::move(bindings);
    // The index must follow every change of bindings_, and listeners hear of the change only once
    // both agree.
    rebuildIndex();
    Q_EMIT bindingsChanged();
}

void KeyboardHandler::rebuildIndex()
{
    // On a shared shortcut, the first action in map order (the enum order) wins the lookup; the
    // check keeps insert from letting a later action overwrite it.
    actionsByShortcut_.clear();
    for (const auto& [action, shortcut] : bindings_) {
        if (!actionsByShortcut_.contains(shortcut))
            actionsByShortcut_.insert(shortcut, action);
    }
}

// ---- the shortcut editor ----

void KeyboardHandler::setRecordingAction(std::optional<KeyboardAction> action)
{
    // No signal when nothing changes.
    if (recordingAction_ == action)
        return;
    recordingAction_ = action;
    Q_EMIT recordingActionChanged();
}

void KeyboardHandler::setBindingNotice(std::optional<QString> notice)
{
    // No signal when nothing changes.
    if (bindingNotice_ == notice)
        return;
    bindingNotice_ = std::move(notice);
    Q_EMIT bindingNoticeChanged();
}

void KeyboardHandler::toggleRecording(KeyboardAction action)
{
    // Pressing the same action's record control again stops recording and keeps the notice.
    // Choosing another action switches recording to it and clears the notice.
    if (recordingAction_ == action) {
        setRecordingAction(std::nullopt);
        return;
    }
    setRecordingAction(action);
    setBindingNotice(std::nullopt);
}

void KeyboardHandler::cancelRecording() { setRecordingAction(std::nullopt); }

void KeyboardHandler::clearShortcut(KeyboardAction action)
{
    setRecordingAction(std::nullopt);
    (void)setShortcut(std::nullopt, action);
    setBindingNotice(std::nullopt);
}

bool KeyboardHandler::recordShortcut(quint16 keyCode, const std::optional<QString>& characters, quint32 modifierFlags)
{
    // False when not recording, so the event filter lets the press go on.
    if (!recordingAction_)
        return false;
    const KeyboardShortcut pressed = KeyboardShortcut::fromKeyPress(keyCode, characters, modifierFlags);
    // A shortcut with a reserved owner is refused. Recording stays on for another try, and the
    // press is still consumed.
    if (const auto owner = reservedOwner(pressed)) {
        setBindingNotice(pressed.displayString() + QStringLiteral(" is used by ") + *owner
                         + QStringLiteral(" and can\u2019t be reassigned. Press a different shortcut."));
        return true;
    }
    // The shortcut is stored first, then the notice names whatever it displaced, and only then
    // does recording end.
    const auto displaced = setShortcut(pressed, *recordingAction_);
    setBindingNotice(reassignmentNotice(pressed, displaced));
    setRecordingAction(std::nullopt);
    return true;
}

std::optional<QString> KeyboardHandler::reassignmentNotice(const std::optional<KeyboardShortcut>& shortcut,
                                                           const std::vector<KeyboardAction>& displaced)
{
    // No notice for a clear or when nothing was displaced.
    if (!shortcut || displaced.empty())
        return std::nullopt;
    QStringList titles;
    for (KeyboardAction action : displaced)
        titles << QStringLiteral("\u201C") + title(action) + QStringLiteral("\u201D");
    return shortcut->displayString() + QStringLiteral(" was removed from ") + titles.join(QStringLiteral(", "))
           + QStringLiteral(", which is now unassigned.");
}

void KeyboardHandler::addExcludedWindow(QWidget* window)
{
    // The QPointers of destroyed windows read as null and are pruned on each add; duplicates are
    // never added.
    excludedWindows_.removeAll(nullptr);
    if (window && !isExcluded(window))
        excludedWindows_.append(window);
}

bool KeyboardHandler::isExcluded(const QWidget* window) const
{
    // A null window is never excluded.
    return window && std::any_of(excludedWindows_.begin(), excludedWindows_.end(),
                                 [window](const QPointer<QWidget>& excluded) { return excluded == window; });
}

// ---- matching and filtering ----

std::optional<KeyboardAction> KeyboardHandler::action(quint16 keyCode, const std::optional<QString>& characters,
                                                      quint32 modifierFlags) const
{
    // Flag bits outside the mask are dropped, so only the modifiers a shortcut can hold take part
    // in matching.
    const quint32 modifiers = modifierFlags & KeyboardShortcut::kModifierMask;
    auto find = [this](const KeyboardShortcut& shortcut) -> std::optional<KeyboardAction> {
        const auto found = actionsByShortcut_.constFind(shortcut);
        return found == actionsByShortcut_.constEnd() ? std::nullopt : std::optional(found.value());
    };
    // The key code is tried first. So when one press matches both a key-code binding and a
    // character binding, the key-code binding's action wins.
    if (const auto byCode = find(KeyboardShortcut::withKeyCode(keyCode, modifiers)))
        return byCode;
    // A press with no text, or empty text, is matched by key code only.
    if (characters && !characters->isEmpty()) {
        if (const auto byCharacter = find(KeyboardShortcut::withCharacter(*characters, modifiers)))
            return byCharacter;
    }
    // The keypad's Enter does what Return does, unless it has a binding of its own.
    if (keyCode == KeyboardShortcut::kKeypadEnterKeyCode)
        return find(KeyboardShortcut::withKeyCode(KeyboardShortcut::kReturnKeyCode, modifiers));
    return std::nullopt;
}

KeyPressSituation KeyboardHandler::situationOf(QObject* receiver, const QKeyEvent& event) const
{
    // A widget receiver gives its window. A plain window receiver gives none, and the active
    // window is judged instead.
    const QWidget* eventWindow = receiver->isWidgetType() ? static_cast<QWidget*>(receiver)->window() : nullptr;
    const QWidget* target = eventWindow ? eventWindow : QApplication::activeWindow();
    const auto press = key_code_map::keyPress(event);
    KeyPressSituation situation;
    // A combo box's list closes on the shortcut check of Return or Esc,
    // before the press itself comes to its window: a press addressed to a
    // popup's window is the popup's, open or not.
    situation.inPopup =
        QApplication::activePopupWidget() != nullptr || (eventWindow && eventWindow->windowType() == Qt::Popup);
    situation.isRecording = recordingAction_.has_value();
    situation.inExcludedWindow = isExcluded(target);
    situation.hasModalWindow = QApplication::activeModalWidget() != nullptr;
    // Passing hasModalWindow lets isOrCarriesSheet skip the widget search in the usual case where
    // there is no modal.
    situation.inSheet = isOrCarriesSheet(target, situation.hasModalWindow);
    situation.textInputFocused = isTextInputFocused();
    situation.hasHub = manager_ != nullptr;
    situation.isCompositorMode = manager_ && manager_->isCompositorMode();
    situation.isAutoRepeat = press.isAutoRepeat;
    // The action is looked up even when the press will be let through; the decision decides
    // whether it matters.
    situation.action = action(press.code, press.characters, press.modifiers);
    return situation;
}

bool KeyboardHandler::eventFilter(QObject* watched, QEvent* event)
{
    const QEvent::Type type = event->type();
    // Other event types pass untouched, and so does the QWidgetWindow's copy of a widget's press.
    if ((type != QEvent::KeyPress && type != QEvent::ShortcutOverride) || !isKeyTarget(watched))
        return false;
    auto& keyEvent = static_cast<QKeyEvent&>(*event);
    // A modifier key pressed alone is never matched or recorded.
    if (key_code_map::isModifierKey(keyEvent.key()))
        return false;
    const KeyPressSituation situation = situationOf(watched, keyEvent);
    const KeyPressDecision decision = decideKeyPress(situation);
    // Qt sends ShortcutOverride before the key press. Accepting it keeps any shortcut from firing,
    // so the press arrives as a KeyPress, where it is acted on.
    if (type == QEvent::ShortcutOverride) {
        // A dry run: claim the press so that no menu shortcut takes it;
        // the key press that follows performs.
        if (decision.verdict == KeyPressVerdict::letThrough)
            return false;
        event->accept();
        return true;
    }
    // Recording ends before the verdict is carried out.
    if (decision.cancelsRecording)
        cancelRecording();
    switch (decision.verdict) {
    case KeyPressVerdict::letThrough:
        return false;
    case KeyPressVerdict::record: {
        const auto press = key_code_map::keyPress(keyEvent);
        // Returns recordShortcut's answer, which is true while recording, so the recorded press is
        // consumed.
        return recordShortcut(press.code, press.characters, press.modifiers);
    }
    case KeyPressVerdict::perform:
        // The perform verdict must come only with a bound action, since situation.action is
        // dereferenced here.
        perform(*situation.action);
        return true;
    case KeyPressVerdict::swallow:
        return true;
    }
    // Reached only for a verdict outside the enum.
    return false;
}

// ---- performing ----

void KeyboardHandler::perform(KeyboardAction action)
{
    // Without a playlist manager, a performed press does nothing, though it was still swallowed.
    if (!manager_)
        return;
    // Outside compositor mode, every action goes to the cue list.
    if (!manager_->isCompositorMode()) {
        performPlayout(action);
        return;
    }
    // GO and the cue-point edits keep acting on the cue list.
    switch (action) {
    case KeyboardAction::takeGo:
    case KeyboardAction::setInPoint:
    case KeyboardAction::setOutPoint:
    case KeyboardAction::resetInOut:
    case KeyboardAction::toggleLinked:
        performPlayout(action);
        return;
    default:
        break;
    }
    // The compositor is fetched at each press. If there is no getter, or the getter returns null,
    // the action does nothing.
    if (compositor::StageCompositorViewModel* model = stageCompositor_ ? stageCompositor_() : nullptr)
        performCompositor(action, *model);
}

void KeyboardHandler::performCompositor(KeyboardAction action, compositor::StageCompositorViewModel& model)
{
    const auto rewind = [&model] {
        // The timeline preview only: the program keeps playing.
        model.stopScrubPlayback();
        // Puts the preview playhead back at 0.
        model.setScrubTime(false, 0.0);
    };
    switch (action) {
    case KeyboardAction::selectPreviousItem:
        model.goToPreviousMarker();
        break;
    case KeyboardAction::selectNextItem:
        model.goToNextMarker();
        break;
    case KeyboardAction::clearPreview:
    case KeyboardAction::endAll:
        rewind();
        break;
    case KeyboardAction::togglePlayPause:
        if (model.isScrubPlaying())
            model.stopScrubPlayback();
        else
            model.startScrubPlayback();
        break;
    case KeyboardAction::duplicateItem:
        model.duplicateSelectedLayers(QStringLiteral("Duplicate Layers"));
        break;
    case KeyboardAction::deleteItem:
    case KeyboardAction::compositorDeleteClip:
        model.removeSelectedLayers(QStringLiteral("Remove Layers"));
        break;
    case KeyboardAction::toggleLooping:
        // With no selection, the loop setting of the whole timeline flips. Otherwise each selected
        // layer's loop toggles as one edit.
        if (model.selectedLayerIDs().isEmpty())
            model.setIsLoopPlaybackEnabled(!model.isLoopPlaybackEnabled());
        else
            model.toggleLoopForSelectedLayers(QStringLiteral("Toggle Loop"));
        break;
    case KeyboardAction::compositorToggleFullscreen:
        if (toggleCanvasFullScreen_)
            toggleCanvasFullScreen_();
        break;
    case KeyboardAction::compositorSplitClip:
        // Only when selectedLayerID yields a layer; the playhead time is captured before the edit
        // runs.
        if (const std::optional<QUuid> layer = model.selectedLayerID()) {
            const double at = model.scrubTime();
            model.performEdit(QStringLiteral("Split Layer"), std::nullopt,
                              [&model, id = *layer, at] { (void)model.splitLayer(id, at); });
        }
        break;
    case KeyboardAction::compositorSelectAll:
        model.selectAllLayers();
        break;
    case KeyboardAction::compositorAddMarker: {
        model::CompositionMarker marker;
        marker.id = QUuid::createUuid();
        marker.name = QStringLiteral("Cue");
        // A playhead before the start (or not a number) puts the marker at 0.
        marker.time = model.scrubTime() >= 0.0 ? model.scrubTime() : 0.0;
        marker.color = model::CueColor::blue;
        model.performEdit(QStringLiteral("Add Marker"), std::nullopt,
                          [&model, marker] { model.insertMarker(marker); });
        break;
    }
    case KeyboardAction::compositorToggleSnapping:
        model.setIsSnappingEnabled(!model.isSnappingEnabled());
        break;
    case KeyboardAction::compositorCopy:
        model.copySelectedLayers();
        break;
    case KeyboardAction::compositorPaste:
        // An empty clipboard makes no edit.
        if (!model.layerClipboard().empty())
            model.pasteLayers(QStringLiteral("Paste Layers"));
        break;
    default:
        break;  // the cue list's edits were handled above
    }
}

void KeyboardHandler::performPlayout(KeyboardAction action)
{
    playout::PlaylistManager& hub = *manager_;
    // The selection and the preview time are read once, before the switch. The time is used only
    // by the in and out points.
    const std::optional<model::PlaylistItem>& selected = hub.selectedItem();
    const double time = hub.timeTracker().previewTime();
    switch (action) {
    case KeyboardAction::selectPreviousItem:
        hub.playbackController().selectPreviousItem();
        break;
    case KeyboardAction::selectNextItem:
        hub.playbackController().selectNextItem();
        break;
    case KeyboardAction::clearPreview:
        hub.playoutStateMachine().clearPreview();
        break;
    case KeyboardAction::takeGo:
        hub.playbackEngine().take();
        break;
    case KeyboardAction::endAll:
        hub.playoutStateMachine().endAll();
        break;
    case KeyboardAction::togglePlayPause:
        // Play or pause does nothing when no cue is selected.
        if (!selected)
            break;
        if (hub.playbackEngine().isPreviewPlaying())
            hub.playoutStateMachine().pausePreview();
        else
            hub.startPreviewPlayback();
        break;
    case KeyboardAction::duplicateItem:
        if (selected)
            hub.playbackController().duplicateItem(*selected);
        break;
    case KeyboardAction::deleteItem:
        if (selected)
            hub.playbackController().deleteItem(selected->id);
        break;
    case KeyboardAction::setInPoint:
        // The selected cue's in point moves to the preview's current time, and the updated copy
        // replaces it.
        if (selected)
            hub.playbackController().updateItem(withInPointAt(*selected, time));
        break;
    case KeyboardAction::setOutPoint:
        if (selected)
            hub.playbackController().updateItem(withOutPointAt(*selected, time));
        break;
    case KeyboardAction::resetInOut:
        if (selected)
            hub.playbackController().updateItem(withInOutReset(*selected));
        break;
    case KeyboardAction::toggleLinked:
        // These two act on the selection themselves, so no selection check is made here.
        hub.playbackController().toggleSelectedLinked();
        break;
    case KeyboardAction::toggleLooping:
        hub.playbackController().toggleSelectedLooping();
        break;
    default:
        break;  // the compositor's actions do nothing outside its mode
    }
}

// ---- persistence ----

std::optional<QByteArray> KeyboardHandler::encodeCustomizations(const KeyboardBindings& bindings)
{
    QJsonObject document;
    for (KeyboardAction action : kAllKeyboardActions) {
        const auto bound = bindings.find(action);
        const auto factory = defaultKeyboardBindings().find(action);
        // An action counts as customised when it is bound but has no factory binding, when it is
        // unbound but has one, or when the two shortcuts differ.
        const bool customised = bound == bindings.end() ? factory != defaultKeyboardBindings().end()
                                                        : factory == defaultKeyboardBindings().end()
                                                              || !(bound->second == factory->second);
        if (!customised)
            continue;
        QJsonObject stored;
        // A cleared action is stored as an empty object. For example, clearing takeGo gives
        // {"takeGo":{}}, and applyCustomizations reads that back as unassigned.
        if (bound != bindings.end())
            stored.insert(QStringLiteral("shortcut"), bound->second.toJson());
        document.insert(toString(action), stored);
    }
    // With no customisation the store is given nothing rather than an empty object.
    if (document.isEmpty())
        return std::nullopt;
    return QJsonDocument(document).toJson(QJsonDocument::Compact);
}

model::Result<KeyboardBindings> KeyboardHandler::applyCustomizations(const QByteArray& data)
{
    QJsonParseError parseError{};
    const QJsonDocument document = QJsonDocument::fromJson(data, &parseError);
    // Invalid JSON or a non-object fails the whole load.
    if (parseError.error != QJsonParseError::NoError)
        return model::fail(QStringLiteral("not JSON: ") + parseError.errorString());
    if (!document.isObject())
        return model::fail(QStringLiteral("not a JSON object"));
    // Every member is read first: one bad member drops the whole document.
    std::vector<std::pair<QString, std::optional<KeyboardShortcut>>> members;
    const QJsonObject object = document.object();
    for (auto it = object.begin(); it != object.end(); ++it) {
        // Any malformed member fails everything, and its key is named in the error. A member with
        // no "shortcut" means the action was cleared.
        if (!it.value().isObject())
            return model::fail(it.key() + QStringLiteral(": not an object"));
        const QJsonValue shortcut = it.value().toObject().value(QStringLiteral("shortcut"));
        if (shortcut.isUndefined()) {
            members.emplace_back(it.key(), std::nullopt);
            continue;
        }
        if (!shortcut.isObject())
            return model::fail(it.key() + QStringLiteral(".shortcut: not an object"));
        auto decoded = KeyboardShortcut::fromJson(shortcut.toObject());
        if (!decoded)
            return model::fail(it.key() + QStringLiteral(".shortcut.") + decoded.error());
        members.emplace_back(it.key(), *decoded);
    }
    // In name order, whatever order the document has.
    std::sort(members.begin(), members.end(), [](const auto& a, const auto& b) { return a.first < b.first; });
    // Starts from the factory bindings, so actions the document does not name keep their defaults.
    KeyboardBindings result = defaultKeyboardBindings();
    for (const auto& [name, shortcut] : members) {
        // An unknown name is skipped rather than failing the load.
        const auto action = fromString(name, static_cast<KeyboardAction*>(nullptr));
        if (!action)
            continue;
        if (!shortcut) {
            result.erase(*action);
            continue;
        }
        // A stored shortcut with a reserved owner is ignored, and the action keeps its binding so
        // far.
        if (reservedOwner(*shortcut))
            continue;
        // The same displacement setShortcut performs: any other holder of the shortcut loses it.
        for (auto it = result.begin(); it != result.end();) {
            if (it->first != *action && it->second == *shortcut)
                it = result.erase(it);
            else
                ++it;
        }
        result[*action] = *shortcut;
    }
    return result;
}

// Called after every change; the store receives only the encoded customisations.
void KeyboardHandler::saveBindings() { store_->save(encodeCustomizations(bindings_)); }

void KeyboardHandler::loadBindings()
{
    KeyboardBindings result = defaultKeyboardBindings();
    if (const auto data = store_->load()) {
        // Data that fails to decode is logged as a warning and the factory bindings are used. The
        // stored data is left as it is until the next save.
        auto applied = applyCustomizations(*data);
        if (applied) {
            result = std::move(*applied);
        } else {
            // The injected error manager is used when there is one, else the shared one.
            auto& errors = options_.errorManager ? *options_.errorManager : diagnostics::ErrorManager::shared();
            errors.log(diagnostics::ErrorSeverity::warning, diagnostics::KnownErrorCategory::general,
                       QString::fromLatin1(kUndecodableTitle),
                       QString::fromLatin1(kUndecodableMessage).arg(applied.error()));
        }
    }
    // Runs on both paths, so the index is built and bindingsChanged is emitted during
    // construction.
    setBindings(std::move(result));
}

}  // namespace tv::app
