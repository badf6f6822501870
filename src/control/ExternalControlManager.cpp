/*
 * Routes every external input to the show through show(), which picks the injected ShowControl or
 * else the attached hub, and gives null when neither is there, in which case each command does
 * nothing. The constructor builds the mapping store, the OSC server and its feedback before
 * wireEngines, which hands the MIDI and Art-Net engines their event handlers and the stored lists.
 * Each engine callback holds a QPointer to the manager, so a call arriving after destruction is
 * dropped. Mapping edits go to the store first, then to the engine from the store's copy, then out
 * as changed(). Timecode from either reader is kept in Published values that subscribers read.
 */
#include "control/ExternalControlManager.h"

#include "control/ControlMappingStore.h"
#include "control/CueIdentifiers.h"
#include "control/HubShowControl.h"
#include "control/osc/OSCFeedbackManager.h"
#include "control/osc/OSCServer.h"
#include "diagnostics/ErrorManager.h"
#include "platform/QTimerStepScheduler.h"
#include "platform/UserDefaults.h"

#include <QCoreApplication>

#include <algorithm>
#include <cmath>

namespace tv::control {

// A published value: subscribers get the current value at once, then every
// assignment. Handlers may end subscriptions while called.
template <typename T>
struct ExternalControlManager::Published {
    // The state sits behind a shared_ptr so each subscription's closure can hold it weakly: ending
    // a subscription after the Published is gone does nothing.
    explicit Published(T initial) : state(std::make_shared<State>(State{std::move(initial), {}, 0})) {}

    playout::Subscription subscribe(std::function<void(const T&)> handler)
    {
        // An empty handler is not registered and gets an empty Subscription.
        if (!handler)
            return {};
        // Ids only grow, so an ended subscription's id is never reused by a later one.
        const int id = state->nextId++;
        state->handlers.emplace(id, handler);
        // Called before returning, so the subscriber starts from the current value without waiting
        // for the next set.
        handler(state->value);
        return playout::Subscription([weak = std::weak_ptr<State>(state), id] {
            if (const auto s = weak.lock())
                s->handlers.erase(id);
        });
    }
    void set(T value)
    {
        state->value = std::move(value);
        // Iterates a copy so a handler may erase itself or others; the contains check skips a
        // handler ended earlier in the same round, and one added during the round gets only its
        // subscribe call.
        const auto handlers = state->handlers;
        for (const auto& [id, handler] : handlers) {
            if (state->handlers.contains(id))
                handler(state->value);
        }
    }

    struct State {
        T value;
        std::map<int, std::function<void(const T&)>> handlers;
        int nextId = 0;
    };
    std::shared_ptr<State> state;
};

namespace {

// Accepts a stored integer in 0...65535, else a whole double in that range: 8000.0 gives 8000,
// while 8000.5, -1 or 70000 give the OSC server's default port.
quint16 storedOSCPort(const platform::UserDefaults& defaults)
{
    const QString key = QString::fromLatin1(ExternalControlManager::kOSCServerPortKey);
    if (const auto integer = defaults.integerValue(key); integer && *integer >= 0 && *integer <= 65535)
        return quint16(*integer);
    if (const auto real = defaults.doubleValue(key);
        real && std::isfinite(*real) && *real >= 0 && *real <= 65535 && std::trunc(*real) == *real)
        return quint16(*real);
    return OSCServer::kDefaultPort;
}

// The whole text as a 32-bit float, as the C library reads it; none when
// it does not read or is not finite.
std::optional<float> finiteLevel(const QString& text)
{
    const auto value = OSCArgument::makeString(text).floatValue();
    if (!value || !std::isfinite(*value))
        return std::nullopt;
    return value;
}

}  // namespace

// engines_ is moved out of options_ after options_ itself is initialised (it is declared first),
// so options_.engines is left moved-from and only engines_ is used afterwards.
ExternalControlManager::ExternalControlManager(Options options, QObject* parent)
    : QObject(parent),
      options_(std::move(options)),
      engines_(std::move(options_.engines)),
      ltcTimecode_(std::make_unique<Published<std::optional<model::SMPTETimecode>>>(std::nullopt)),
      mtcTimecode_(std::make_unique<Published<std::optional<model::SMPTETimecode>>>(std::nullopt)),
      ltcSignal_(std::make_unique<Published<bool>>(false)),
      mtcSignal_(std::make_unique<Published<bool>>(false))
{
    // Made only when none is injected; scheduler() relies on one of the two existing.
    if (!options_.scheduler)
        ownScheduler_ = std::make_unique<platform::QTimerStepScheduler>();
    platform::UserDefaults& defaults = options_.defaults ? *options_.defaults : platform::UserDefaults::standard();
    diagnostics::ErrorManager& errors = options_.errors ? *options_.errors : diagnostics::ErrorManager::shared();
    // Made before wireEngines, which reads its lists to seed the MIDI and Art-Net engines.
    mappings_ = std::make_unique<ControlMappingStore>(defaults, errors);
    // The mapping lists are written on the store's own thread: a quit right
    // after an edit keeps it.
    if (auto* application = QCoreApplication::instance())
        connect(application, &QCoreApplication::aboutToQuit, this, [this] { mappings_->flush(); });

    OSCServer::Options serverOptions;
    // The raw options are passed on, so a missing scheduler, error manager or defaults stays null
    // here rather than being replaced by this manager's own.
    serverOptions.scheduler = options_.scheduler;
    serverOptions.errors = options_.errors;
    serverOptions.defaults = options_.defaults;
    serverOptions.path = options_.path;
    serverOptions.wallClock = options_.wallClock;
    oscServer_ = std::make_unique<OSCServer>(storedOSCPort(defaults), std::move(serverOptions));
    QPointer<ExternalControlManager> self(this);
    // The QPointer drops messages delivered after the manager is destroyed; the arguments are
    // turned into an owned vector before dispatch.
    oscServer_->setDelivery([self](const OSCMessageView& message) {
        if (self)
            self->handleOSCMessage(message.address(), message.arguments().toOwned());
    });
    OSCFeedbackManager::Options feedbackOptions;
    feedbackOptions.defaults = options_.defaults;
    feedbackOptions.scheduler = options_.scheduler;
    feedback_ = std::make_unique<OSCFeedbackManager>(feedbackOptions);
    feedback_->setShow(options_.show);
    // Server and feedback state changes are all re-emitted as this manager's single changed
    // signal.
    auto forward = [this] { Q_EMIT changed(); };
    connect(oscServer_.get(), &OSCServer::isRunningChanged, this, forward);
    connect(oscServer_.get(), &OSCServer::portChanged, this, forward);
    connect(oscServer_.get(), &OSCServer::lastReceivedMessageChanged, this, forward);
    connect(oscServer_.get(), &OSCServer::statusDescriptionChanged, this, forward);
    connect(feedback_.get(), &OSCFeedbackManager::isEnabledChanged, this, forward);
    connect(feedback_.get(), &OSCFeedbackManager::targetIPChanged, this, forward);
    connect(feedback_.get(), &OSCFeedbackManager::targetPortChanged, this, forward);
    // Last, so the store and the methods its handlers call into already exist.
    wireEngines();
}

ExternalControlManager::~ExternalControlManager() = default;

platform::StepScheduler& ExternalControlManager::scheduler() const
{
    return options_.scheduler ? *options_.scheduler : *ownScheduler_;
}

ShowControl* ExternalControlManager::show()
{
    // An injected show always wins over the hub; the hub counts only once its HubShowControl
    // reports attached.
    if (options_.show)
        return options_.show;
    return hubShow_ && hubShow_->isAttached() ? hubShow_.get() : nullptr;
}

void ExternalControlManager::wireEngines()
{
    QPointer<ExternalControlManager> self(this);
    // isLTC picks which pair of Published values the reader's timecode and signal go to; the MIDI
    // engine passes false, so its timecode is published as MTC.
    auto common = [self](bool isLTC) {
        ControlEngineEvents events;
        events.performAction = [self](model::MIDIActionType action, const QString& target) {
            if (self)
                self->performAction(action, target);
        };
        events.timecode = [self, isLTC](const model::SMPTETimecode& timecode) {
            if (self)
                self->publishTimecode(isLTC, timecode);
        };
        events.signal = [self, isLTC](bool present) {
            if (self)
                self->publishSignal(isLTC, present);
        };
        events.changed = [self] {
            if (self)
                Q_EMIT self->changed();
        };
        return events;
    };
    if (engines_.midi) {
        MIDIEngineLink::Events events;
        // Assigns the shared handlers into the base part of the MIDI events; the MIDI-only
        // handlers are added after.
        static_cast<ControlEngineEvents&>(events) = common(false);
        events.learnNote = [self](quint8 note, qint64 channel) {
            if (self)
                self->learnMIDINote(note, channel);
        };
        events.learnController = [self](quint8 controller, qint64 channel) {
            if (self)
                self->learnMIDICC(controller, channel);
        };
        events.programChange = [self](qint64 program) {
            if (self)
                self->handleProgramChange(program);
        };
        events.masterVolume = [self](float level) {
            if (self)
                self->midiEngineDidSetMasterVolume(level);
        };
        // Events are set before the lists, and the lists come from the store, so the engine starts
        // with what was loaded.
        engines_.midi->setEvents(std::move(events));
        engines_.midi->setNoteMappings(mappings_->noteMappings());
        engines_.midi->setCCMappings(mappings_->ccMappings());
    }
    if (engines_.ltc)
        engines_.ltc->setEvents(common(true));
    if (engines_.artNet) {
        ControlEngineEvents events = common(false);
        // Art-Net actions go through artNetEngineDidTrigger, and its timecode and signal handlers
        // are cleared, so it never publishes timecode.
        events.performAction = [self](model::MIDIActionType action, const QString& target) {
            if (self)
                self->artNetEngineDidTrigger(action, target);
        };
        events.timecode = {};
        events.signal = {};
        engines_.artNet->setEvents(std::move(events));
        engines_.artNet->setMappings(mappings_->artNetMappings());
    }
}

// ---- playout::ExternalControl ----------------------------------------------------

void ExternalControlManager::attachHub(playout::PlaylistManager* hub)
{
    // A null hub drops the hub control; the feedback follows the hub only when no show was
    // injected, because an injected show is what the feedback was given at construction.
    hubShow_ = hub ? std::make_unique<HubShowControl>(hub) : nullptr;
    if (!options_.show)
        feedback_->setShow(hubShow_.get());
}

void ExternalControlManager::observePlaylistState()
{
    // The hub asks while it is still being made, before its playback
    // engine exists: the feedback follows the engine from the next turn.
    QMetaObject::invokeMethod(
        this, [this] { feedback_->observePlaylistState(); }, Qt::QueuedConnection);
}

void ExternalControlManager::stopAllEngines()
{
    // Each engine is stopped only if present; the OSC server and the feedback timer always exist.
    oscServer_->stop();
    feedback_->stopStatusTimer();
    if (engines_.midi)
        engines_.midi->teardown();
    if (engines_.ltc)
        engines_.ltc->stop();
    if (engines_.artNet)
        engines_.artNet->stopServer();
}

std::optional<model::SMPTETimecode> ExternalControlManager::ltcTimecode() { return ltcTimecode_->state->value; }

bool ExternalControlManager::isLTCSignalPresent() { return ltcSignal_->state->value; }

std::optional<model::SMPTETimecode> ExternalControlManager::mtcTimecode() { return mtcTimecode_->state->value; }

bool ExternalControlManager::isMTCSignalPresent() { return mtcSignal_->state->value; }

playout::Subscription ExternalControlManager::subscribeLTCTimecode(TimecodeHandler handler)
{
    return ltcTimecode_->subscribe(std::move(handler));
}

playout::Subscription ExternalControlManager::subscribeLTCSignal(SignalHandler handler)
{
    // Wraps the handler to match the Published<bool> handler signature.
    return ltcSignal_->subscribe([handler = std::move(handler)](const bool& present) { handler(present); });
}

playout::Subscription ExternalControlManager::subscribeMTCTimecode(TimecodeHandler handler)
{
    return mtcTimecode_->subscribe(std::move(handler));
}

playout::Subscription ExternalControlManager::subscribeMTCSignal(SignalHandler handler)
{
    return mtcSignal_->subscribe([handler = std::move(handler)](const bool& present) { handler(present); });
}

playout::Subscription ExternalControlManager::observeChanges(std::function<void()> handler)
{
    // The connection is shared so the Subscription's closure can disconnect it; with this as
    // context, the connection also ends when the manager is destroyed.
    auto connection = std::make_shared<QMetaObject::Connection>(
        connect(this, &ExternalControlManager::changed, this, [handler = std::move(handler)] { handler(); }));
    return playout::Subscription([connection] { QObject::disconnect(*connection); });
}

void ExternalControlManager::setCompositor(compositor::StageCompositorViewModel* compositor)
{
    compositor_ = compositor;
    feedback_->setCompositor(compositor);
}

void ExternalControlManager::publishTimecode(bool isLTC, const model::SMPTETimecode& timecode)
{
    (isLTC ? ltcTimecode_ : mtcTimecode_)->set(timecode);
    (isLTC ? ltcSignal_ : mtcSignal_)->set(true);
    // A timecode also marks its signal present (set above); the text has two-digit fields, so
    // 1:2:3:4 becomes "01:02:03:04", and the casts match %lld whatever the field types are.
    handleTimecode(QString::asprintf("%02lld:%02lld:%02lld:%02lld", static_cast<long long>(timecode.hours),
                                     static_cast<long long>(timecode.minutes), static_cast<long long>(timecode.seconds),
                                     static_cast<long long>(timecode.frames)));
}

void ExternalControlManager::publishSignal(bool isLTC, bool present) { (isLTC ? ltcSignal_ : mtcSignal_)->set(present); }

// ---- mappings -----------------------------------------------------------------------

void ExternalControlManager::setNoteMappings(std::vector<model::MIDINoteMapping> mappings)
{
    mappings_->setNoteMappings(std::move(mappings));
    // The engine gets the store's copy, since the argument was moved into the store.
    if (engines_.midi)
        engines_.midi->setNoteMappings(mappings_->noteMappings());
    Q_EMIT changed();
}

void ExternalControlManager::setCCMappings(std::vector<model::MIDICCMapping> mappings)
{
    mappings_->setCCMappings(std::move(mappings));
    if (engines_.midi)
        engines_.midi->setCCMappings(mappings_->ccMappings());
    Q_EMIT changed();
}

void ExternalControlManager::setArtNetMappings(std::vector<model::ArtNetDMXMapping> mappings)
{
    mappings_->setArtNetMappings(std::move(mappings));
    if (engines_.artNet)
        engines_.artNet->setMappings(mappings_->artNetMappings());
    Q_EMIT changed();
}

// ---- inputs -------------------------------------------------------------------------

void ExternalControlManager::setOSCEnabled(bool on)
{
    if (on) {
        // Marks the server as wanted and resets its reconnect count before starting.
        oscServer_->setUserDesiredRunning(true);
        oscServer_->setReconnectAttempt(0);
        oscServer_->start();
    } else {
        oscServer_->stop();
    }
}

void ExternalControlManager::setLTCEnabled(bool on)
{
    if (!engines_.ltc)
        return;
    if (on)
        engines_.ltc->start();
    else
        engines_.ltc->stop();
}

void ExternalControlManager::setArtNetEnabled(bool on)
{
    if (!engines_.artNet)
        return;
    engines_.artNet->setEngineEnabled(on);
    if (on)
        engines_.artNet->startServer();
    else
        engines_.artNet->stopServer();
}

void ExternalControlManager::setIsTimecodeChaseEnabled(bool on)
{
    isTimecodeChaseEnabled_ = on;
    Q_EMIT changed();
}

// ---- mapped actions, learning, program changes ----------------------------------------

std::optional<model::PlaylistItem> ExternalControlManager::findPlaylistItem(const QString& identifier)
{
    ShowControl* s = show();
    return s ? control::findPlaylistItem(s->items(), identifier) : std::nullopt;
}

void ExternalControlManager::selectAndTake(const model::PlaylistItem& cue)
{
    if (ShowControl* s = show()) {
        s->selectItem(cue);
        s->take();
    }
}

void ExternalControlManager::performAction(model::MIDIActionType action, const QString& targetIdentifier)
{
    ShowControl* s = show();
    // Refused in the visual mapping mode, so a control pressed while a mapping is being learned
    // does not also act on the show.
    if (!s || s->isVisualMappingMode())
        return;
    switch (action) {
    case model::MIDIActionType::take:
        s->take();
        break;
    case model::MIDIActionType::stop:
        s->endAll();
        break;
    case model::MIDIActionType::blackout:
        s->toggle(ShowToggle::blackout);
        break;
    case model::MIDIActionType::ftb:
        s->toggle(ShowToggle::fadeToBlack);
        break;
    case model::MIDIActionType::freeze:
        s->toggle(ShowToggle::freeze);
        break;
    case model::MIDIActionType::mute:
        s->toggle(ShowToggle::mute);
        break;
    case model::MIDIActionType::goCue:
        if (const auto cue = findPlaylistItem(targetIdentifier))
            selectAndTake(*cue);
        break;
    case model::MIDIActionType::masterVolume:
        if (auto level = finiteLevel(targetIdentifier)) {
            // Levels above 1 are read as percent: "75" gives 0.75 and "150" gives 1.5, clamped to
            // 1; "0.5" stays 0.5 and "-3" clamps to 0.
            if (*level > 1.0f)
                *level /= 100.0f;
            s->setMasterVolume(std::max(0.0f, std::min(*level, 1.0f)));
        }
        break;
    }
}

namespace {

// A learned mapping replaces any other for the same action and target.
template <typename Mapping>
std::vector<Mapping> withLearned(const std::vector<Mapping>& current, Mapping learned)
{
    // The order of the other mappings is kept and the learned one goes last; learning goCue "2" on
    // a note drops every earlier goCue "2" mapping, whatever its note or channel.
    std::vector<Mapping> kept;
    for (const auto& mapping : current) {
        if (!(mapping.actionType == learned.actionType && mapping.targetIdentifier == learned.targetIdentifier))
            kept.push_back(mapping);
    }
    kept.push_back(std::move(learned));
    return kept;
}

}  // namespace

std::optional<std::pair<model::MIDIActionType, QString>> ExternalControlManager::learningTarget()
{
    ShowControl* s = show();
    if (!s || !s->isVisualMappingMode())
        return std::nullopt;
    const auto action = s->activeMappingAction();
    if (!action)
        return std::nullopt;
    // A picked action without a target ID maps with an empty target.
    return std::make_pair(*action, s->activeMappingTargetID().value_or(QString()));
}

void ExternalControlManager::learnMIDINote(quint8 note, qint64 channel)
{
    const auto target = learningTarget();
    if (!target)
        return;
    // Goes through this manager's setter, so the engine gets the new list and changed() is
    // emitted, not only the store.
    setNoteMappings(withLearned(mappings_->noteMappings(),
                                model::MIDINoteMapping{QUuid::createUuid(), note, channel, target->first, target->second}));
    // learningTarget returned a value, so show() was non-null; clearing the active mapping stops
    // the next note from relearning.
    show()->clearActiveMapping();
}

void ExternalControlManager::learnMIDICC(quint8 controller, qint64 channel)
{
    const auto target = learningTarget();
    if (!target)
        return;
    setCCMappings(withLearned(mappings_->ccMappings(), model::MIDICCMapping{QUuid::createUuid(), controller, channel,
                                                                             target->first, target->second}));
    show()->clearActiveMapping();
}

void ExternalControlManager::handleProgramChange(qint64 program)
{
    ShowControl* s = show();
    if (!s || s->isVisualMappingMode())
        return;
    // Tried in order: the program number as an identifier, then program + 1, then the item at
    // 0-based index program. For program 4 that is "4" through every findPlaylistItem pass
    // (including position 4, the fourth item), then "5", then items[4].
    auto cue = findPlaylistItem(QString::number(program));
    if (!cue)
        cue = findPlaylistItem(QString::number(program + 1));
    const auto& items = s->items();
    if (!cue && program >= 0 && program < qint64(items.size()))
        cue = items[static_cast<size_t>(program)];
    if (cue)
        selectAndTake(*cue);
}

void ExternalControlManager::midiEngineDidSetMasterVolume(float level)
{
    // The engine sends 0...1 from a controller value; anything else is refused.
    if (ShowControl* s = show(); s && std::isfinite(level))
        s->setMasterVolume(std::max(0.0f, std::min(level, 1.0f)));
}

void ExternalControlManager::artNetEngineDidTrigger(model::MIDIActionType action, const QString& targetIdentifier)
{
    // Same path as a MIDI action, so it is also refused in the visual mapping mode.
    performAction(action, targetIdentifier);
}

}  // namespace tv::control
