/*
 * Opens an audio input off the main thread and decodes linear timecode from its first channel. The
 * decoded timecode is published to the main thread together with signal-presence state. A
 * Processor owns the decoder and a triple buffer: the audio thread writes each numbered frame into
 * the buffer, and a repeating main-thread step reads the newest one. A second repeating step
 * measures how long it has been since the last frame and reports a signal loss. A generation
 * counter, raised by start, stop and the destructor, makes stale open results and stale step
 * chains return without acting. Frame-rate changes reach the decoder through an atomic value that
 * the audio thread picks up at the start of its next block.
 */
#include "control/ltc/LTCEngine.h"

#include "audio/TripleBuffer.h"
#include "control/ltc/LTCDecoder.h"
#include "diagnostics/AppLogger.h"
#include "diagnostics/ErrorManager.h"
#include "platform/AudioBackend.h"
#include "platform/QTimerStepScheduler.h"
#include "platform/SteadySeconds.h"
#include "platform/UserDefaults.h"

#include <QPointer>
#include <QThreadPool>

#include <atomic>
#include <chrono>

namespace tv::control {

namespace {

// Converts fractional seconds for the scheduler: for example, 0.5 becomes 500000000 ns.
std::chrono::nanoseconds ltcDelay(double seconds)
{
    return std::chrono::duration_cast<std::chrono::nanoseconds>(std::chrono::duration<double>(seconds));
}

// pendingRate holds this value when no change is waiting.
constexpr int kNoPendingRate = -1;

}  // namespace

// One start's decoding: made once the stream's rate is known, used by the
// audio thread from the stream's start until it is closed.
struct LTCEngine::Processor {
    // The sequence number lets the main thread tell a new frame from a second read of the same
    // one.
    struct Decoded {
        std::uint64_t sequence = 0;  // 0: nothing decoded yet
        model::SMPTETimecode timecode;
    };

    Processor(double sampleRate, model::LTCFrameRate rate) : madeRate(rate), decoder(sampleRate, rate)
    {
        // This runs on the audio thread inside processSamples. The sequence is incremented before
        // the write, so the first frame is 1 and 0 keeps meaning "nothing decoded".
        decoder.onFrame = [this](const model::SMPTETimecode& timecode) { frames.write({++sequence, timecode}); };
    }

    // ---- real-time ----
    void process(const float* samples, int count)
    {
        // The exchange takes a waiting rate and clears it in one step, so each change is applied
        // once. The acquire pairs with the release stores in setFrameRate and opened.
        const int rate = pendingRate.exchange(kNoPendingRate, std::memory_order_acquire);
        if (rate != kNoPendingRate)
            decoder.setFrameRate(model::LTCFrameRate(rate));
        decoder.processSamples(samples, std::size_t(count));
    }

    const model::LTCFrameRate madeRate;  // the decoder's rate when made
    LTCDecoder decoder;
    std::uint64_t sequence = 0;        // audio thread
    audio::TripleBuffer<Decoded> frames;  // audio thread writes, main thread reads
    std::atomic<int> pendingRate{kNoPendingRate};
};

// What the opening thread hands back.
struct LTCEngine::Opened {
    std::shared_ptr<platform::AudioInputStream> stream;
    std::shared_ptr<Processor> processor;
    QString failure;
};

// Denied access gets fixed advice. Every other error is the underlying text behind a prefix.
QString LTCEngine::errorDescription(LTCError error, const QString& underlying)
{
    if (error == LTCError::microphoneAccessDenied)
        return QStringLiteral("Audio input access was denied. Allow Tessaro Vanta to record in the audio server's "
                              "settings.");
    return QStringLiteral("Failed to start audio engine: ") + underlying;
}

LTCEngine::LTCEngine(Options options, QObject* parent) : QObject(parent), options_(std::move(options))
{
    if (!options_.scheduler)
        ownScheduler_ = std::make_unique<platform::QTimerStepScheduler>();
    if (!options_.monotonicClock)
        options_.monotonicClock = platform::steadySeconds;
    if (!options_.runOffMainThread)
        options_.runOffMainThread = [](std::function<void()> task) { QThreadPool::globalInstance()->start(std::move(task)); };
    // The stored value is frames per second, as setFrameRate writes it. When no rate results from
    // it, the engine uses 25 fps.
    frameRate_ = model::ltcFrameRateFromFps(defaults().doubleValue(QString::fromLatin1(kFrameRateKey)).value_or(0.0))
                     .value_or(model::LTCFrameRate::fps25);
    selectedInputUID_ = defaults().stringValue(QString::fromLatin1(kInputUIDKey)).value_or(QString());
}

LTCEngine::~LTCEngine()
{
    // Raising the generation makes a scheduled step that still runs see a mismatch and return.
    ++generation_;
    if (stream_)
        stream_->close();
}

platform::StepScheduler& LTCEngine::scheduler() const
{
    return options_.scheduler ? *options_.scheduler : *ownScheduler_;
}

diagnostics::ErrorManager& LTCEngine::errors() const
{
    return options_.errors ? *options_.errors : diagnostics::ErrorManager::shared();
}

platform::UserDefaults& LTCEngine::defaults() const
{
    return options_.defaults ? *options_.defaults : platform::UserDefaults::standard();
}

void LTCEngine::notify()
{
    Q_EMIT stateChanged();
    if (events_.changed)
        events_.changed();
}

void LTCEngine::start()
{
    // A second start while one is opening or running does nothing.
    if (isRunning_ || isStarting_)
        return;
    isStarting_ = true;
    const quint64 generation = ++generation_;
    platform::AudioBackend* backend = options_.backend;
    const platform::AudioInputParameters parameters{selectedInputUID_, 1, kLTCDecoderBufferSize,
                                                    QString::fromLatin1(kClientName)};
    const model::LTCFrameRate rate = frameRate_;
    QPointer<LTCEngine> self(this);
    // The task captures only copies and a QPointer, so it never touches members from the other
    // thread.
    options_.runOffMainThread([self, generation, backend, parameters, rate] {
        auto result = std::make_shared<Opened>();
        // The stream reaches the processor through this slot, filled before
        // the stream starts.
        auto slot = std::make_shared<std::shared_ptr<Processor>>();
        platform::AudioInputCallbacks callbacks;
        // Only channel 0 is decoded. Callbacks that arrive before the slot holds a processor are
        // ignored.
        callbacks.capture = [slot](const float* const* channels, int channelCount, int frameCount) {
            if (*slot && channelCount > 0)
                (*slot)->process(channels[0], frameCount);
        };
        auto stream = backend ? backend->openInputStream(parameters, callbacks)
                              : model::Result<std::unique_ptr<platform::AudioInputStream>>(
                                    model::fail(QStringLiteral("no audio system")));
        // If the fallback also fails, its error is the one reported.
        if (!stream && backend && !parameters.deviceUid.isEmpty()) {
            // A chosen input that is not connected leaves the default in use.
            platform::AudioInputParameters fallback = parameters;
            fallback.deviceUid.clear();
            stream = backend->openInputStream(fallback, callbacks);
        }
        if (!stream) {
            result->failure = stream.error();
        } else {
            // The decoder is made with the sample rate the stream actually delivers, so the
            // half-cell length matches the samples.
            result->processor = std::make_shared<Processor>(double((*stream)->format().sampleRate), rate);
            *slot = result->processor;
            // If start fails, the stream is closed here and result->stream stays null, which
            // opened reports as a start failure.
            if (auto started = (*stream)->start(); !started) {
                result->failure = started.error();
                (*stream)->close();
            } else {
                result->stream = std::shared_ptr<platform::AudioInputStream>(std::move(*stream));
            }
        }
        // The result goes back to the main thread through a queued call. The QPointer is checked
        // again there, because the engine may have been destroyed while the input opened.
        QMetaObject::invokeMethod(
            self.data(),
            [self, generation, result] {
                if (self)
                    self->opened(generation, result);
            },
            Qt::QueuedConnection);
    });
}

void LTCEngine::opened(quint64 generation, std::shared_ptr<Opened> result)
{
    if (generation != generation_) {
        // A stop came first: this stream is not wanted.
        if (result->stream) {
            auto stream = result->stream;
            auto processor = result->processor;
            // Close runs off the main thread. The captured processor stays alive until close
            // returns, because the stream may still call it until then.
            options_.runOffMainThread([stream, processor] { stream->close(); });
        }
        return;
    }
    isStarting_ = false;
    if (!result->stream) {
        // A failed start leaves the engine stopped with the error recorded. No retry is scheduled
        // here.
        lastStartError_ = errorDescription(LTCError::engineStartFailed, result->failure);
        qCWarning(diagnostics::AppLogger::externalControl()).noquote() << QStringLiteral("[LTCEngine] ") + lastStartError_;
        notify();
        return;
    }
    lastStartError_.clear();
    stream_ = result->stream;
    processor_ = result->processor;
    // The decoder was made with the rate of the start: a rate chosen while
    // the input opened reaches it as a change would.
    if (processor_->madeRate != frameRate_)
        processor_->pendingRate.store(int(frameRate_), std::memory_order_release);
    // Resetting to 0 lets the new processor's first frame, sequence 1, be taken.
    takenSequence_ = 0;
    isRunning_ = true;
    // Both step chains carry this generation, so a later stop or start ends them.
    repeat(kTakeInterval, generation, &LTCEngine::takeTimecode);
    repeat(kWatchdogInterval, generation, &LTCEngine::checkSignalAge);
    notify();
}

void LTCEngine::closeOffMainThread()
{
    if (!stream_)
        return;
    // The processor stays alive until the stream no longer calls it.
    auto stream = std::exchange(stream_, nullptr);
    auto processor = std::exchange(processor_, nullptr);
    options_.runOffMainThread([stream, processor] { stream->close(); });
}

void LTCEngine::stop()
{
    ++generation_;  // the steps and a start in flight end here
    isStarting_ = false;
    closeOffMainThread();
    // The false signal event is sent only when the signal was present, so listeners get one false
    // per loss.
    const bool wasPresent = isSignalPresent_;
    isRunning_ = false;
    isSignalPresent_ = false;
    signalAge_ = 0.0;
    if (wasPresent && events_.signal)
        events_.signal(false);
    notify();
}

// After each step the chain schedules itself again, but only while the generation is unchanged.
// The check comes both before and after the step, so a step that calls stop ends its own chain.
void LTCEngine::repeat(double interval, quint64 generation, void (LTCEngine::*step)())
{
    scheduler().schedule(ltcDelay(interval), this, [this, interval, generation, step] {
        if (generation != generation_)
            return;
        (this->*step)();
        if (generation == generation_)
            repeat(interval, generation, step);
    });
}

void LTCEngine::takeTimecode()
{
    if (!processor_)
        return;
    const Processor::Decoded& newest = processor_->frames.read();
    // Each decoded frame is handled at most once, however often the buffer is read.
    if (newest.sequence == 0 || newest.sequence == takenSequence_)
        return;
    takenSequence_ = newest.sequence;
    handleTimecode(newest.timecode);
}

void LTCEngine::handleTimecode(const model::SMPTETimecode& timecode)
{
    lastTimecode_ = timecode;
    lastFrameTime_ = options_.monotonicClock();
    const bool wasPresent = isSignalPresent_;
    // The lost-signal banner is dismissed only when the signal returns, not on every frame.
    if (!wasPresent)
        errors().dismissBanner(diagnostics::KnownErrorCategory::ltcSignalLost);
    isSignalPresent_ = true;
    if (events_.timecode)
        events_.timecode(timecode);
    if (!wasPresent && events_.signal)
        events_.signal(true);
    notify();
}

void LTCEngine::checkSignalAge()
{
    // Before any frame has arrived there is no age to measure.
    if (!lastFrameTime_) {
        signalAge_ = 0.0;
        isSignalPresent_ = false;
        return;
    }
    signalAge_ = options_.monotonicClock() - *lastFrameTime_;
    // isSignalPresent_ is cleared in this branch, so one loss is logged and reported only once,
    // until a frame sets it again.
    if (signalAge_ > kSignalTimeout && isSignalPresent_) {
        if (isRunning_) {
            QPointer<LTCEngine> self(this);
            errors().log(diagnostics::ErrorSeverity::error, diagnostics::KnownErrorCategory::ltcSignalLost,
                         QStringLiteral("LTC Signal Lost"),
                         QStringLiteral("Timecode signal drop detected (no valid frames for %1s). Check audio input "
                                        "connection.")
                             .arg(int(kSignalTimeout)),
                         QStringLiteral("Restart LTC"), [self] {
                             if (!self)
                                 return;
                             // stop clears isRunning_ and isStarting_, so the queued start that
                             // follows is not refused by start's guard.
                             self->stop();
                             QMetaObject::invokeMethod(
                                 self.data(), [self] { if (self) self->start(); }, Qt::QueuedConnection);
                         });
        }
        isSignalPresent_ = false;
        if (events_.signal)
            events_.signal(false);
    }
    notify();
}

void LTCEngine::setFrameRate(model::LTCFrameRate rate)
{
    // The rate is saved as frames per second. The live decoder takes it at the start of its next
    // block, and its setFrameRate drops any partial bits. A start still in flight is handled by
    // the madeRate check in opened.
    frameRate_ = rate;
    (void)defaults().setDouble(QString::fromLatin1(kFrameRateKey), model::framesPerSecond(rate));
    if (processor_)
        processor_->pendingRate.store(int(rate), std::memory_order_release);
    notify();
}

void LTCEngine::setSelectedInputUID(const QString& uid)
{
    selectedInputUID_ = uid;
    (void)defaults().setString(QString::fromLatin1(kInputUIDKey), uid);
    // Changing the input while running restarts the engine. start is queued, so it runs after
    // stop's notification.
    if (isRunning_) {
        stop();
        QPointer<LTCEngine> self(this);
        QMetaObject::invokeMethod(
            this, [self] { if (self) self->start(); }, Qt::QueuedConnection);
    }
    notify();
}

std::vector<std::pair<QString, QString>> LTCEngine::availableInputDevices() const
{
    // The first entry's empty UID stands for the default input, the same input the opener falls
    // back to by clearing the UID. If the device listing fails, only this entry is returned.
    std::vector<std::pair<QString, QString>> devices{{QString(), QStringLiteral("Default Input")}};
    if (!options_.backend)
        return devices;
    if (auto listed = options_.backend->devices()) {
        for (const platform::AudioDeviceInfo& device : *listed) {
            if (device.hasInput())
                devices.emplace_back(device.uid, device.name);
        }
    }
    return devices;
}

}  // namespace tv::control
