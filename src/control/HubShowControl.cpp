/*
 * Forwards each ShowControl call to one part of the playout hub. Cue-list selection and edits go
 * to its playback controller or CueBatchOperations. Take, pause, resume and seek go to its
 * playback engine. End, stop, the toggles and the preview go to its playout state machine. Volume,
 * settings, output windows and mapping state go to the audio engine or the hub's services. Every
 * method tests the hub pointer first, and the service-backed ones also test that service, so a
 * missing hub or service turns a command into nothing and a reading into an empty list, nullopt,
 * false or zero.
 */
#include "control/HubShowControl.h"

#include "audio/AudioEngine.h"
#include "media/MediaEnginePlayer.h"
#include "model/PlaybackTimeTracker.h"
#include "playout/CueBatchOperations.h"
#include "playout/OutputWindows.h"
#include "playout/PlaybackController.h"
#include "playout/PlaybackEngine.h"
#include "playout/PlaylistManager.h"
#include "playout/PlayoutSettings.h"
#include "playout/PlayoutStateMachine.h"
#include "playout/UiState.h"

#include <memory>

namespace tv::control {

namespace {

// Backs items() when the hub is gone: the method must return a reference, so it points at one
// function-local static empty vector that lives until program exit rather than at a temporary.
const std::vector<model::PlaylistItem>& noItems()
{
    static const std::vector<model::PlaylistItem> none;
    return none;
}

}  // namespace

// The QPointer reads as null once the hub QObject is destroyed, and each method below relies on
// that to detect a detached hub.
HubShowControl::HubShowControl(playout::PlaylistManager* hub) : hub_(hub) {}

HubShowControl::~HubShowControl() = default;

// With a hub, the reference is whatever the hub's items() returns; without one, it is the shared
// empty vector.
const std::vector<model::PlaylistItem>& HubShowControl::items() { return hub_ ? hub_->items() : noItems(); }

std::optional<model::PlaylistItem> HubShowControl::selectedItem()
{
    return hub_ ? hub_->selectedItem() : std::nullopt;
}

QSet<QUuid> HubShowControl::selectedItemIds() { return hub_ ? hub_->selectedItemIds() : QSet<QUuid>{}; }

// Selection and single-cue updates go through the hub's playback controller rather than the
// manager directly.
void HubShowControl::selectItem(const model::PlaylistItem& cue)
{
    if (hub_)
        hub_->playbackController().selectItem(cue);
}

void HubShowControl::selectNextItem()
{
    if (hub_)
        hub_->playbackController().selectNextItem();
}

void HubShowControl::selectPreviousItem()
{
    if (hub_)
        hub_->playbackController().selectPreviousItem();
}

void HubShowControl::updateItem(const model::PlaylistItem& cue)
{
    if (hub_)
        hub_->playbackController().updateItem(cue);
}

// Dispatches on edit.kind to the matching CueBatchOperations function on the hub, passing only the
// optional field that kind uses, unchanged, so a missing argument reaches the operation as
// nullopt. For example Kind::volumeBump with number 0.1 calls volumeBump(hub, 0.1). scaleXBump and
// scaleYBump share scaleBump, with true for the X axis and false for Y.
void HubShowControl::editSelectedCues(const SelectedCueEdit& edit)
{
    if (!hub_)
        return;
    using Ops = playout::CueBatchOperations;
    playout::PlaylistManager& hub = *hub_;
    using Kind = SelectedCueEdit::Kind;
    switch (edit.kind) {
    case Kind::mute:
        Ops::mute(hub, edit.integer);
        break;
    case Kind::loop:
        Ops::loop(hub, edit.integer);
        break;
    case Kind::volume:
        Ops::volume(hub, edit.number);
        break;
    case Kind::volumeBump:
        Ops::volumeBump(hub, edit.number);
        break;
    case Kind::rate:
        Ops::rate(hub, edit.number);
        break;
    case Kind::rateBump:
        Ops::rateBump(hub, edit.number);
        break;
    // rateReset and scaleReset take no argument, so integer, number and text are ignored for them.
    case Kind::rateReset:
        Ops::rateReset(hub);
        break;
    case Kind::gravity:
        Ops::gravity(hub, edit.text);
        break;
    case Kind::scaleXBump:
        Ops::scaleBump(hub, true, edit.number);
        break;
    case Kind::scaleYBump:
        Ops::scaleBump(hub, false, edit.number);
        break;
    case Kind::scaleReset:
        Ops::scaleReset(hub);
        break;
    case Kind::color:
        Ops::color(hub, edit.text);
        break;
    case Kind::continueMode:
        Ops::continueMode(hub, edit.integer);
        break;
    }
}

// take, pause, resume and the seeks go to the playback engine, while endAll and stopCue go to the
// playout state machine.
void HubShowControl::take()
{
    if (hub_)
        hub_->playbackEngine().take();
}

void HubShowControl::endAll()
{
    if (hub_)
        hub_->playoutStateMachine().endAll();
}

void HubShowControl::stopCue(const model::PlaylistItem& cue)
{
    if (hub_)
        hub_->playoutStateMachine().stopCue(cue);
}

void HubShowControl::pauseProgram()
{
    if (hub_)
        hub_->playbackEngine().pauseProgram();
}

void HubShowControl::resumeProgram()
{
    if (hub_)
        hub_->playbackEngine().resumeProgram();
}

void HubShowControl::seekProgram(double seconds)
{
    if (hub_)
        hub_->playbackEngine().seekProgram(seconds);
}

void HubShowControl::seekProgramToEnd(double secondsBeforeEnd)
{
    if (hub_)
        hub_->playbackEngine().seekProgramToEnd(secondsBeforeEnd);
}

// Visits buffer A then B; a buffer without a program player is skipped, so with one player only
// that one is set to rate 0.
void HubShowControl::stopProgramPlayerRates()
{
    if (!hub_)
        return;
    for (const auto buffer : {model::ActiveBuffer::a, model::ActiveBuffer::b}) {
        if (const auto player = hub_->programPlayer(buffer))
            player->setRate(0.0f);
    }
}

// Only a player at exactly rate 0 that reports a duration above 0 goes back to rate 1. A running
// player keeps its rate, and one with duration 0 or less stays stopped. For example, A at rate 0
// with duration 12.5 restarts, while B at rate 0 with duration 0 does not.
void HubShowControl::restartStoppedProgramPlayers()
{
    if (!hub_)
        return;
    for (const auto buffer : {model::ActiveBuffer::a, model::ActiveBuffer::b}) {
        const auto player = hub_->programPlayer(buffer);
        if (player && player->rate() == 0.0f && player->duration() > 0.0)
            player->setRate(1.0f);
    }
}

// Every toggle goes through the state machine, while isOn reads the result back from the hub's own
// flags.
void HubShowControl::toggle(ShowToggle which)
{
    if (!hub_)
        return;
    playout::PlayoutStateMachine& machine = hub_->playoutStateMachine();
    switch (which) {
    case ShowToggle::blackout:
        machine.toggleBlackout();
        break;
    case ShowToggle::fadeToBlack:
        machine.toggleFadeToBlack();
        break;
    case ShowToggle::freeze:
        machine.toggleFreeze();
        break;
    case ShowToggle::mute:
        machine.toggleMute();
        break;
    case ShowToggle::autoPlay:
        machine.toggleAutoPlay();
        break;
    }
}

void HubShowControl::pausePreview()
{
    if (hub_)
        hub_->playoutStateMachine().pausePreview();
}

void HubShowControl::clearPreview()
{
    if (hub_)
        hub_->playoutStateMachine().clearPreview();
}

void HubShowControl::togglePreviewMute()
{
    if (hub_)
        hub_->playoutStateMachine().togglePreviewMute();
}

void HubShowControl::startPreviewPlayback()
{
    if (hub_)
        hub_->startPreviewPlayback();
}

void HubShowControl::toggleShowModeLock()
{
    if (hub_)
        hub_->toggleShowModeLock();
}

// Output windows, settings and interface state are services of the hub that may be absent, so each
// is tested for null as well as the hub.
void HubShowControl::openOutputWindows()
{
    if (hub_ && hub_->services().outputWindows)
        hub_->services().outputWindows->openOutputWindows();
}

void HubShowControl::closeAllWindows()
{
    if (hub_ && hub_->services().outputWindows)
        hub_->services().outputWindows->closeAllWindows();
}

void HubShowControl::setMasterVolume(float level)
{
    if (hub_)
        hub_->audioEngine().setMasterVolume(level);
}

void HubShowControl::setTransitionType(const QString& type)
{
    if (hub_ && hub_->services().settings)
        hub_->services().settings->setTransitionType(type);
}

void HubShowControl::setTransitionDuration(double seconds)
{
    if (hub_ && hub_->services().settings)
        hub_->services().settings->setTransitionDuration(seconds);
}

// Read from the hub's active program item, not from the playback engine that programCueIDs asks.
std::optional<model::PlaylistItem> HubShowControl::onAirCue()
{
    return hub_ ? hub_->activeProgramItem() : std::nullopt;
}

// Collects the ids of the engine's current program items for buffer A then B, skipping an empty
// buffer. The vector therefore holds zero, one or two ids in that order, and it is empty when the
// hub is gone.
std::vector<QUuid> HubShowControl::programCueIDs()
{
    std::vector<QUuid> ids;
    if (!hub_)
        return ids;
    for (const auto buffer : {model::ActiveBuffer::a, model::ActiveBuffer::b}) {
        if (const auto& cue = hub_->playbackEngine().currentProgramItem(buffer))
            ids.push_back(cue->id);
    }
    return ids;
}

// Zero without a hub, which a caller cannot tell apart from a program at its start.
double HubShowControl::programTime() { return hub_ ? hub_->timeTracker().programTime() : 0.0; }

// The && short-circuits, so a missing hub is never dereferenced and the answer is false.
bool HubShowControl::isProgramPlaying() { return hub_ && hub_->isProgramPlaying(); }

bool HubShowControl::isProgramPaused() { return hub_ && hub_->playbackEngine().isProgramPaused(); }

bool HubShowControl::isOn(ShowToggle which)
{
    if (!hub_)
        return false;
    switch (which) {
    case ShowToggle::blackout:
        return hub_->isBlackout();
    case ShowToggle::fadeToBlack:
        return hub_->isFTB();
    case ShowToggle::freeze:
        return hub_->isFrozen();
    case ShowToggle::mute:
        return hub_->isMuted();
    case ShowToggle::autoPlay:
        return hub_->isAutoPlay();
    }
    // Reached only for a ShowToggle value outside the five enumerators.
    return false;
}

bool HubShowControl::isPreviewPlaying() { return hub_ && hub_->isPreviewPlaying(); }

bool HubShowControl::isShowModeLocked() { return hub_ && hub_->isShowModeLocked(); }

bool HubShowControl::isProjectOutputActive() { return hub_ && hub_->isProjectOutputActive(); }

bool HubShowControl::isCompositorMode() { return hub_ && hub_->isCompositorMode(); }

// Zero without a hub, reading as though the master were silent.
float HubShowControl::masterVolume() { return hub_ ? hub_->audioEngine().masterVolume() : 0.0f; }

bool HubShowControl::isVisualMappingMode()
{
    return hub_ && hub_->services().uiState && hub_->services().uiState->isVisualMappingMode();
}

// nullopt both when the hub or its uiState is missing and whenever uiState itself returns nullopt.
std::optional<model::MIDIActionType> HubShowControl::activeMappingAction()
{
    if (!hub_ || !hub_->services().uiState)
        return std::nullopt;
    return hub_->services().uiState->activeMappingAction();
}

std::optional<QString> HubShowControl::activeMappingTargetID()
{
    if (!hub_ || !hub_->services().uiState)
        return std::nullopt;
    return hub_->services().uiState->activeMappingTargetID();
}

void HubShowControl::clearActiveMapping()
{
    if (hub_ && hub_->services().uiState)
        hub_->services().uiState->clearActiveMapping();
}

// Connects onChange to seven playback engine signals and the hub's Show Mode lock signal, all with
// one heap QObject as their context. Qt drops a connection once its context object is destroyed,
// and the returned Subscription's closure holds that context. Without a hub it returns an empty
// Subscription and makes no connection.
playout::Subscription HubShowControl::observePlayoutChanges(std::function<void()> onChange)
{
    if (!hub_)
        return {};
    // Shared so the Subscription's closure keeps the context object alive after this method
    // returns.
    auto context = std::make_shared<QObject>();
    playout::PlaybackEngine* engine = &hub_->playbackEngine();
    // One argument-less lambda fits every signal, since Qt lets a slot take fewer arguments than
    // the signal sends.
    auto call = [onChange] { onChange(); };
    QObject::connect(engine, &playout::PlaybackEngine::isBlackoutChanged, context.get(), call);
    QObject::connect(engine, &playout::PlaybackEngine::isFTBChanged, context.get(), call);
    QObject::connect(engine, &playout::PlaybackEngine::isFrozenChanged, context.get(), call);
    QObject::connect(engine, &playout::PlaybackEngine::isMutedChanged, context.get(), call);
    QObject::connect(engine, &playout::PlaybackEngine::activeBufferChanged, context.get(), call);
    QObject::connect(engine, &playout::PlaybackEngine::currentProgramItemAChanged, context.get(), call);
    QObject::connect(engine, &playout::PlaybackEngine::currentProgramItemBChanged, context.get(), call);
    QObject::connect(hub_.data(), &playout::PlaylistManager::isShowModeLockedChanged, context.get(), call);
    return playout::Subscription([context] { QObject::disconnect(context.get(), nullptr, nullptr, nullptr); });
}

}  // namespace tv::control
