/*
 * Turns MIDI from a pluggable backend into control events. setup starts repeating publish and
 * watchdog steps, opens a backend from makeBackend and polls its sources; teardown closes it. Each
 * batch is checked against the generation of its setup, and handleMessage parses note on,
 * controller, program change and MTC. Notes and controllers either finish a learn request or fire
 * matching mappings, and MTC reaches handleMTCFrame through mtcDecoder_. Steps, retries and packet
 * callbacks all capture generation_, which teardown raises, so work from an earlier setup does
 * nothing.
 */
#include "control/midi/MIDIEngine.h"

#include "diagnostics/AppLogger.h"
#include "diagnostics/ErrorManager.h"
#include "platform/QTimerStepScheduler.h"
#include "platform/SteadySeconds.h"
#include "platform/StepScheduler.h"
#include "platform/UserDefaults.h"

#include <QPointer>

#include <chrono>

namespace tv::control {

namespace {

std::chrono::nanoseconds midiDelay(double seconds)
{
    // Fractional seconds become whole nanoseconds; for example, 0.2 becomes 200,000,000 ns.
    return std::chrono::duration_cast<std::chrono::nanoseconds>(std::chrono::duration<double>(seconds));
}

}  // namespace

MIDIEngine::MIDIEngine(Options options, QObject* parent) : QObject(parent), options_(std::move(options))
{
    // Without an injected scheduler, the engine owns a QTimer-based one, and scheduler() picks
    // whichever is set.
    if (!options_.scheduler)
        ownScheduler_ = std::make_unique<platform::QTimerStepScheduler>();
    if (!options_.monotonicClock)
        options_.monotonicClock = platform::steadySeconds;
    if (!options_.makeBackend)
        options_.makeBackend = [] { return makeSystemMIDIInput(); };
    platform::UserDefaults& defaults = options_.defaults ? *options_.defaults : platform::UserDefaults::standard();
    // Program change handling is on when the key was never stored.
    enableProgramChange_ = defaults.boolValue(QString::fromLatin1(kEnableProgramChangeKey)).value_or(true);
    QPointer<MIDIEngine> self(this);
    mtcDecoder_.onFrame = [self](const model::SMPTETimecode& timecode) {
        if (self)
            self->handleMTCFrame(timecode);
    };
}

MIDIEngine::~MIDIEngine()
{
    // Closing here stops the backend's callbacks while the engine is still whole.
    if (backend_)
        backend_->close();
}

platform::StepScheduler& MIDIEngine::scheduler() const
{
    return options_.scheduler ? *options_.scheduler : *ownScheduler_;
}

diagnostics::ErrorManager& MIDIEngine::errors() const
{
    return options_.errors ? *options_.errors : diagnostics::ErrorManager::shared();
}

void MIDIEngine::notify()
{
    Q_EMIT stateChanged();
    if (events_.changed)
        events_.changed();
}

void MIDIEngine::setEnableProgramChange(bool on)
{
    enableProgramChange_ = on;
    platform::UserDefaults& defaults = options_.defaults ? *options_.defaults : platform::UserDefaults::standard();
    (void)defaults.setBool(QString::fromLatin1(kEnableProgramChangeKey), on);
    notify();
}

void MIDIEngine::setEnabled(bool on)
{
    isEnabled_ = on;
    // Enabling always rebuilds: setup tears down first, so a second setEnabled(true) restarts the
    // backend.
    if (on)
        setup();
    else
        teardown();
    notify();
}

void MIDIEngine::repeat(double interval, quint64 generation, void (MIDIEngine::*step)())
{
    // Each run reschedules itself one interval later; with 0.2 s, the step fires at 0.2, 0.4, 0.6
    // s and so on, until generation_ moves on.
    scheduler().schedule(midiDelay(interval), this, [this, interval, generation, step] {
        if (generation != generation_)
            return;
        (this->*step)();
        // Checked again because the step, or a listener it notifies, may tear down or set up, and
        // then this chain must end.
        if (generation == generation_)
            repeat(interval, generation, step);
    });
}

void MIDIEngine::setup()
{
    // teardown raises generation_, so the generation taken next belongs to this setup alone.
    teardown();
    const quint64 generation = generation_;
    repeat(kPublishInterval, generation, &MIDIEngine::publishLastMIDIString);
    repeat(kWatchdogInterval, generation, &MIDIEngine::checkMTCSignalAge);

    // makeBackend may return null, which takes the failure path below as "no MIDI layer".
    backend_ = options_.makeBackend();
    backendName_ = backend_ ? backend_->layerName() : QString();
    QPointer<MIDIEngine> self(this);
    auto packets = [self, generation](const std::vector<QByteArray>& batch) {
        // A batch that arrives after MIDI went off, or from an older
        // setup, is dropped whole.
        if (!self || generation != self->generation_ || !self->isEnabled_)
            return;
        for (const QByteArray& packet : batch) {
            // Rechecked for each packet, because handling one may restart MIDI, after which the
            // rest of the batch is stale.
            if (generation != self->generation_)
                return;
            self->handleMessage(packet);
        }
    };
    const model::Result<void> opened =
        backend_ ? backend_->open(packets) : model::Result<void>(model::fail(QStringLiteral("no MIDI layer")));
    if (!opened) {
        // On failure the backend is dropped, the error is shown with a Retry action and an
        // automatic retry is queued, while the publish and watchdog steps keep running.
        backend_.reset();
        qCCritical(diagnostics::AppLogger::externalControl()).noquote()
            << QStringLiteral("[MIDIEngine] Failed to create MIDI Client: %1").arg(opened.error());
        errors().log(diagnostics::ErrorSeverity::error, diagnostics::KnownErrorCategory::midiDeviceError,
                     QStringLiteral("MIDI Unavailable"),
                     QStringLiteral("Failed to create the MIDI client (%1). MIDI transport control and MTC chase "
                                    "will not work.")
                         .arg(opened.error()),
                     QStringLiteral("Retry"), [self] {
                         if (self)
                             self->setup();
                     });
        scheduleClientRetry();
        return;
    }
    // Polled once right away, so sources appear without waiting a full kSourcePollInterval.
    pollSources();
    repeat(kSourcePollInterval, generation, &MIDIEngine::pollSources);
    // A working open clears any earlier MIDI Unavailable banner.
    errors().dismissBanner(diagnostics::KnownErrorCategory::midiDeviceError);
}

void MIDIEngine::scheduleClientRetry()
{
    const quint64 generation = generation_;
    // The retry fires once, and only if no teardown came in between and MIDI is still enabled.
    scheduler().schedule(midiDelay(kClientRetryDelay), this, [this, generation] {
        if (generation == generation_ && isEnabled_)
            setup();
    });
}

void MIDIEngine::teardown()
{
    ++generation_;  // the timers and a pending retry stop here
    if (backend_) {
        backend_->close();
        backend_.reset();
    }
    // signal(false) goes out only if MTC was present, so tearing down an idle engine sends none.
    const bool wasPresent = isMTCSignalPresent_;
    isMTCSignalPresent_ = false;
    mtcLastFrameTime_.reset();
    connectedSourceNames_.clear();
    if (wasPresent && events_.signal)
        events_.signal(false);
    notify();
}

void MIDIEngine::pollSources()
{
    if (!backend_)
        return;
    // The virtual source name always leads the list.
    QStringList names{QString::fromLatin1(kVirtualSourceName)};
    names += backend_->connectSources();
    // An unchanged poll stays silent; only a changed list notifies.
    if (names != connectedSourceNames_) {
        connectedSourceNames_ = names;
        notify();
    }
}

// Clears the previous result, so listeners see no learned note until the next one arrives.
void MIDIEngine::startLearningNote()
{
    learnedNote_.reset();
    learnedChannel_.reset();
    isLearningNote_ = true;
    notify();
}

// learnedChannel_ is shared with note learning, so starting either clears it.
void MIDIEngine::startLearningCC()
{
    learnedCC_.reset();
    learnedChannel_.reset();
    isLearningCC_ = true;
    notify();
}

void MIDIEngine::cancelLearning()
{
    isLearningNote_ = false;
    isLearningCC_ = false;
    notify();
}

void MIDIEngine::cancelLearningNote()
{
    isLearningNote_ = false;
    notify();
}

void MIDIEngine::cancelLearningCC()
{
    isLearningCC_ = false;
    notify();
}

void MIDIEngine::handleMessage(const QByteArray& packet)
{
    if (packet.isEmpty())
        return;
    const auto* bytes = reinterpret_cast<const quint8*>(packet.constData());
    const auto size = packet.size();
    const quint8 status = bytes[0];
    // The low nibble is the channel, stored 0-based and shown 1-based: status 0x93 is a note on
    // for channel 3, shown as Ch 4.
    const qint64 channel = status & 0x0F;
    // A message's data bytes are 0...127: a byte with its top bit set is a
    // status byte, so a message that holds one where its data should be was
    // cut short, and is ignored.
    const auto dataBytes = [&](qsizetype count) {
        // For example, a count of 2 needs at least 3 bytes: the status byte plus two data bytes.
        if (size < 1 + count)
            return false;
        for (qsizetype i = 1; i <= count; ++i) {
            if (bytes[i] & 0x80)
                return false;
        }
        return true;
    };
    switch (status & 0xF0) {
    case 0x90:
        // A note on with velocity 0 counts as a note off and is ignored.
        if (dataBytes(2) && bytes[2] != 0) {
            lastReceivedMIDIString_ =
                QStringLiteral("Note On: %1 (Ch %2, Vel %3)").arg(bytes[1]).arg(channel + 1).arg(bytes[2]);
            handleNote(bytes[1], channel);
        }
        return;
    case 0xB0:
        if (dataBytes(2)) {
            lastReceivedMIDIString_ = QStringLiteral("CC %1: %2 (Ch %3)").arg(bytes[1]).arg(bytes[2]).arg(channel + 1);
            handleController(bytes[1], bytes[2], channel);
        }
        return;
    case 0xC0:
        if (dataBytes(1)) {
            lastReceivedMIDIString_ = QStringLiteral("Program Change: %1 (Ch %2)").arg(bytes[1]).arg(channel + 1);
            // With program change disabled, the message is still shown; only the event is held
            // back.
            if (enableProgramChange_ && events_.programChange)
                events_.programChange(bytes[1]);
        }
        return;
    default:
        break;
    }
    // Full-frame MTC is the real-time SysEx F0 7F <device> 01 01 hh mm ss ff F7; the device byte
    // is not compared, and dataBytes(8) checks bytes 1 to 8.
    if (status == 0xF0 && size >= 10 && dataBytes(8) && bytes[1] == 0x7F && bytes[3] == 0x01 && bytes[4] == 0x01)
        mtcDecoder_.processFullFrame(bytes[5], bytes[6], bytes[7], bytes[8]);
    else if (status == 0xF1 && dataBytes(1))
        mtcDecoder_.processQuarterFrame(bytes[1]);
}

void MIDIEngine::handleNote(quint8 note, qint64 channel)
{
    if (isLearningNote_) {
        // A learn consumes the note: neither learnNote nor any mapping fires for it.
        learnedNote_ = note;
        learnedChannel_ = channel;
        isLearningNote_ = false;
        notify();
        return;
    }
    // Every note outside learning reaches learnNote before the mappings run.
    if (events_.learnNote)
        events_.learnNote(note, channel);
    // By index: an action may change the mappings.
    for (std::size_t i = 0; i < noteMappings_.size(); ++i) {
        // A copy, so the values stay intact if the action changes noteMappings_.
        const model::MIDINoteMapping mapping = noteMappings_[i];
        // Every matching mapping fires, so two mappings on one note both act.
        if (mapping.note == note && (mapping.channel == model::MIDINoteMapping::kAnyChannel || mapping.channel == channel)
            && events_.performAction)
            events_.performAction(mapping.actionType, mapping.targetIdentifier);
    }
}

void MIDIEngine::handleController(quint8 controller, quint8 value, qint64 channel)
{
    if (isLearningCC_) {
        learnedCC_ = controller;
        learnedChannel_ = channel;
        isLearningCC_ = false;
        notify();
        return;
    }
    if (events_.learnController)
        events_.learnController(controller, channel);
    for (std::size_t i = 0; i < ccMappings_.size(); ++i) {
        const model::MIDICCMapping mapping = ccMappings_[i];
        if (mapping.controller != controller
            || (mapping.channel != model::MIDICCMapping::kAnyChannel && mapping.channel != channel))
            continue;
        // Master volume uses the full range: 0 gives 0.0, 127 gives 1.0, and 64 gives about 0.504.
        if (mapping.actionType == model::MIDIActionType::masterVolume) {
            if (events_.masterVolume)
                events_.masterVolume(float(value) / 127.0f);
        } else if (value > 63 && events_.performAction) {
            events_.performAction(mapping.actionType, mapping.targetIdentifier);
        }
    }
}

void MIDIEngine::handleMTCFrame(const model::SMPTETimecode& timecode)
{
    lastMTCTimecodeValue_ = timecode;
    // Two digits per field: 1:2:3:4 becomes 01:02:03:04.
    lastMTCTimecode_ = QString::asprintf("%02d:%02d:%02d:%02d", int(timecode.hours), int(timecode.minutes),
                                         int(timecode.seconds), int(timecode.frames));
    // Stamped with the monotonic clock for checkMTCSignalAge to measure against.
    mtcLastFrameTime_ = options_.monotonicClock();
    const bool wasPresent = isMTCSignalPresent_;
    // Only the change from absent to present dismisses the lost banner and sends signal(true);
    // later frames only update the value.
    if (!wasPresent)
        errors().dismissBanner(diagnostics::KnownErrorCategory::mtcSignalLost);
    isMTCSignalPresent_ = true;
    if (events_.timecode)
        events_.timecode(timecode);
    if (!wasPresent && events_.signal)
        events_.signal(true);
    notify();
}

void MIDIEngine::checkMTCSignalAge()
{
    // With no frame since teardown, presence is just cleared, with no banner and no signal event.
    if (!mtcLastFrameTime_) {
        if (isMTCSignalPresent_) {
            isMTCSignalPresent_ = false;
            notify();
        }
        return;
    }
    // A gap of exactly kMTCSignalTimeout still counts as present.
    if (options_.monotonicClock() - *mtcLastFrameTime_ <= kMTCSignalTimeout)
        return;
    // Loss is reported once; later checks return here until a new frame arrives.
    if (!isMTCSignalPresent_)
        return;
    // The banner appears only while MIDI is enabled; presence and signal(false) update either way.
    if (isEnabled_) {
        QPointer<MIDIEngine> self(this);
        errors().log(diagnostics::ErrorSeverity::error, diagnostics::KnownErrorCategory::mtcSignalLost,
                     QStringLiteral("MTC Signal Lost"),
                     QStringLiteral("MIDI Time Code signal drop detected (no valid quarter-frames for %1s). Check "
                                    "MIDI cabling and the sending device.")
                         .arg(kMTCSignalTimeout),
                     QStringLiteral("Reset Decoder"), [self] {
                         if (self)
                             self->mtcDecoder_.reset();
                     });
    }
    isMTCSignalPresent_ = false;
    if (events_.signal)
        events_.signal(false);
    notify();
}

void MIDIEngine::publishLastMIDIString()
{
    // Run each publish interval, so the shown message changes at most that often, however fast
    // messages arrive.
    if (lastReceivedMIDIString_ == lastPublishedMIDIString_)
        return;
    lastPublishedMIDIString_ = lastReceivedMIDIString_;
    notify();
}

}  // namespace tv::control
