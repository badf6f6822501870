/*
 * Turns a tone type, a level in dBFS and a channel mode into a snapshot of render settings, opens
 * an output stream on the chosen or default device, and fills each block the stream asks for one
 * sample at a time, mirroring it in chunks to the shared NDI sender while one exists. configure()
 * publishes the snapshot through a triple buffer, so the real-time render() reads it without a
 * lock. Phase, noise filter state and the frame counter belong to render() and are reset only
 * while the stream is stopped. The control methods run on the thread that built the engine:
 * updateToneState() starts or stops the stream from isActive_, and rebuildSourceNode() reopens it,
 * trying fallback formats. Disconnects are queued back to that thread as a restart, and failures
 * go to the ErrorManager as reports that may carry a retry action, cleared by dismissBanner() once
 * sound starts again.
 */
#include "audio/ToneGeneratorEngine.h"

#include "audio/MasterAudioEngine.h"

#include "diagnostics/AppLogger.h"
#include "diagnostics/ErrorManager.h"
#include "platform/AudioBackend.h"
#include "platform/AudioDeviceId.h"
#include "platform/AudioOutputStream.h"
#include "platform/NDISharedSender.h"
#include "platform/SystemAudioBackend.h"

#include <QPointer>
#include <QThread>

#include <algorithm>
#include <array>
#include <chrono>
#include <cmath>
#include <exception>
#include <limits>
#include <numbers>
#include <random>
#include <utility>

namespace tv::audio {

const QString ToneGeneratorEngine::kClientName = QStringLiteral("Tessaro Vanta Tone Generator");
const QString ToneGeneratorEngine::kRetryAudioAction = QStringLiteral("Retry Audio");
const QString ToneGeneratorEngine::kFormatErrorTitle = QStringLiteral("Audio Format Error");
const QString ToneGeneratorEngine::kFormatErrorMessage =
    QStringLiteral("Could not construct a valid audio format for the tone generator engine.");
const QString ToneGeneratorEngine::kStartFailedTitle = QStringLiteral("Audio Engine Failed to Start");
// Ends in a colon and a space because updateToneState() appends the start failure's text.
const QString ToneGeneratorEngine::kStartFailedMessage = QStringLiteral("ToneGeneratorEngine could not start: ");
const QString ToneGeneratorEngine::kDeviceDisconnectedTitle = QStringLiteral("Audio Device Disconnected");
const QString ToneGeneratorEngine::kRestartFailedMessage =
    QStringLiteral("Audio device disconnected or failed to restart: ");
const QString ToneGeneratorEngine::kDeviceChangeFailedTitle = QStringLiteral("Audio Output Device Change Failed");
// setOutputDevice() fills %1 with the rejected device id and %2 with kBadDeviceStatus.
const QString ToneGeneratorEngine::kDeviceChangeFailedMessage =
    QStringLiteral("Could not route the tone generator to audio device %1 (error %2).");
const QString ToneGeneratorEngine::kNewDeviceRestartFailedMessage =
    QStringLiteral("Failed to restart audio engine on new output device: ");

namespace {

using diagnostics::ErrorSeverity;
using diagnostics::KnownErrorCategory;

// startStream() uses this only when there is no stream and no open failure text was kept.
const QString kNoStreamText = QStringLiteral("The tone generator has no audio output stream.");

// One full turn in radians; advancePhase() keeps phase_ below it.
constexpr double kToneGeneratorEngineTwoPi = 2.0 * std::numbers::pi;

// The stream format: the device's own rate and channel count where they
// are sensible, else these.
constexpr int kMinSampleRate = 8000;     // hertz
// A device whose preferred rate falls outside [kMinSampleRate, kMaxSampleRate] is opened at
// kFallbackSampleRate instead.
constexpr int kMaxSampleRate = 192000;   // hertz
constexpr int kFallbackSampleRate = 48000;
constexpr int kFallbackChannelCount = 2;

// A tone type names its frequency by the first of these it contains.
struct FrequencyToken {
    const char* token;
    float hertz;
};
// Order matters because matching is by substring: "250Hz" contains "50Hz" and "15kHz" contains
// "5kHz". With "50Hz" first, a 250 Hz type would play at 50 Hz.
constexpr std::array kFrequencyTokens{
    FrequencyToken{"250Hz", 250.0F},    FrequencyToken{"50Hz", 50.0F},      FrequencyToken{"100Hz", 100.0F},
    FrequencyToken{"400Hz", 400.0F},    FrequencyToken{"15kHz", 15000.0F},  FrequencyToken{"10kHz", 10000.0F},
    FrequencyToken{"5kHz", 5000.0F},
};
// A type naming none of the tokens, such as the default "1kHz" or "PinkNoise", gets this.
constexpr float kDefaultFrequency = 1000.0F;

// Returns the first listed token's frequency. For example, "Sweep20-20k" has no "Hz" token and
// returns 1000; the sweep ignores that frequency anyway.
float frequencyOf(const QString& toneType)
{
    for (const FrequencyToken& entry : kFrequencyTokens) {
        if (toneType.contains(QLatin1String(entry.token)))
            return entry.hertz;
    }
    return kDefaultFrequency;
}

// A logarithmic sweep from startHertz to startHertz * ratio in `seconds`,
// starting again at once.
struct Sweep {
    double startHertz;
    double ratio;    // end / start
    double seconds;  // one pass
};
// 20 Hz times 1000 reaches 20 kHz over 5 s, and 1 kHz times 10 reaches 10 kHz over 3 s. At 2.5 s
// into the first sweep the frequency is 20 * 1000^0.5, about 632 Hz.
constexpr Sweep kSweep20To20k{20.0, 1000.0, 5.0};
constexpr Sweep kSweep1kTo10k{1000.0, 10.0, 3.0};

// Below one frame a second no tone can be heard, and near zero the phase
// step (frequency x 2 pi / rate) overflows to infinity, whose phase is NaN.
constexpr double kMinimumRenderRate = 1.0;  // hertz

// NaN and infinity fail isfinite; a finite rate of 0.5 fails the minimum.
bool isUsableRate(double sampleRate) { return std::isfinite(sampleRate) && sampleRate >= kMinimumRenderRate; }

// No waveform leaves this many times its amplitude: the pink-noise filter's
// states add up to at most about 13.8 (each coefficient over one minus its
// pole, the sum over 5), brown noise to 3.75, the others to 1.
constexpr float kLargestWaveformGain = 16.0F;
// Louder amplitudes could overflow a single-precision sample.
constexpr float kLargestAmplitude = std::numeric_limits<float>::max() / kLargestWaveformGain;
// The peak that amplitudeOf() falls back to for unusable levels.
constexpr float kFullScale = 1.0F;

// The linear peak of a level in dBFS. 10^(level / 20) overflows single
// precision above about 770 dBFS, and infinity times sin 0 would put NaN on
// the output; a level whose amplitude is not finite, or so large that a
// sample could overflow (above about 746 dBFS), or a NaN level, plays at full
// scale. Minus infinity is silence.
float amplitudeOf(float levelDBFS)
{
    // Example: -18 dBFS gives 10^-0.9, about 0.126; 0 dBFS gives 1; minus infinity gives 0.
    const float amplitude = std::pow(10.0F, levelDBFS / 20.0F);
    // Plus infinity gives an infinite amplitude, which exceeds kLargestAmplitude and plays at 1.
    return amplitude <= kLargestAmplitude ? amplitude : kFullScale;  // NaN fails the test too
}

}  // namespace

// ---- noise source ----------------------------------------------------------

ToneGeneratorEngine::NoiseRandom::NoiseRandom()
{
    // std::random_device may throw when no entropy source exists. Two 32-bit draws fill the 64-bit
    // state.
    try {
        std::random_device device;
        state_ = (std::uint64_t(device()) << 32) ^ std::uint64_t(device());
    } catch (const std::exception&) {
        // No system entropy source: the clock still gives every run its own noise.
        state_ = std::uint64_t(std::chrono::steady_clock::now().time_since_epoch().count());
    }
}

float ToneGeneratorEngine::NoiseRandom::nextSigned()
{
    // SplitMix64: one add and three mixing steps per value.
    state_ += 0x9E3779B97F4A7C15ULL;
    std::uint64_t z = state_;
    z = (z ^ (z >> 30)) * 0xBF58476D1CE4E5B9ULL;
    z = (z ^ (z >> 27)) * 0x94D049BB133111EBULL;
    z ^= z >> 31;
    // k uniform over 0 ... 2^24: the top 64 bits of z * (2^24 + 1), in two
    // 32-bit halves so that nothing overflows.
    constexpr std::uint64_t kValues = (std::uint64_t(1) << 24) + 1;
    // Example: z = 0 gives k = 0 and returns -1. The largest z, 2^64 - 1, gives high = 2^56 + 2^32
    // - 1 and k = 2^24, so it returns 2^24 / 2^23 - 1 = 1.
    const std::uint64_t high = (z >> 32) * kValues + (((z & 0xFFFFFFFFULL) * kValues) >> 32);
    // k is at most 2^24, which a float holds exactly.
    const auto k = static_cast<float>(high >> 32);
    return k / 8388608.0F - 1.0F;  // k / 2^23 - 1, exact in single precision
}

// ---- construction ------------------------------------------------------------

ToneGeneratorEngine::ToneGeneratorEngine(platform::AudioBackend& backend,
                                         SelectMediaOutputDevice selectMediaOutputDevice,
                                         diagnostics::ErrorManager& errors)
    : backend_(backend)
    , selectMediaOutputDevice_(std::move(selectMediaOutputDevice))
    , errors_(errors)
    , renderSettings_(renderSettingsFor(toneType_, levelDBFS_, channelMode_, frequency_))
{
    // Opens a stopped stream, with the default settings already published, so the first start
    // needs no rebuild.
    rebuildSourceNode();
}

// The render callback captures this plainly, so the stream is closed before the members go away.
ToneGeneratorEngine::~ToneGeneratorEngine() { closeStream(); }

ToneGeneratorEngine& ToneGeneratorEngine::shared()
{
    // Made on the first call and never freed. A function-local static initialises once even if
    // threads race. The lambda moves the shared media engine to each device the tone is routed to.
    static ToneGeneratorEngine* const instance = new ToneGeneratorEngine(
        platform::systemAudioBackend(),
        [](quint32 deviceID) { MasterAudioEngine::shared().selectOutputDevice(deviceID); },
        diagnostics::ErrorManager::shared());
    return *instance;
}

std::vector<ToneGeneratorEngine::AudioDeviceInfo> ToneGeneratorEngine::availableOutputDevices()
{
    // Queries the system backend on every call; nothing is cached.
    return availableOutputDevices(platform::systemAudioBackend());
}

std::vector<ToneGeneratorEngine::AudioDeviceInfo>
ToneGeneratorEngine::availableOutputDevices(platform::AudioDeviceListSource& source)
{
    return audio::availableOutputDevices(source);
}

// ---- settings ----------------------------------------------------------------

ToneGeneratorEngine::RenderSettings ToneGeneratorEngine::renderSettingsFor(const QString& toneType, float levelDBFS,
                                                                           const QString& channelMode,
                                                                           float frequency)
{
    RenderSettings settings;
    settings.frequency = frequency;
    settings.amplitude = amplitudeOf(levelDBFS);

    // Exact names pick the noises, silence and the sweeps. Failing those, a suffix picks square,
    // triangle or sawtooth, and anything else is a sine at the frequency passed in.
    const auto endsWith = [&toneType](const char* suffix) { return toneType.endsWith(QLatin1String(suffix)); };
    if (toneType == u"PinkNoise")
        settings.waveform = Waveform::pinkNoise;
    else if (toneType == u"WhiteNoise")
        settings.waveform = Waveform::whiteNoise;
    else if (toneType == u"BrownNoise")
        settings.waveform = Waveform::brownNoise;
    else if (toneType == u"Silence")
        settings.waveform = Waveform::silence;
    else if (toneType == u"Sweep20-20k")
        settings.waveform = Waveform::sweep20To20k;
    else if (toneType == u"Sweep1k-10k")
        settings.waveform = Waveform::sweep1kTo10k;
    else if (endsWith("Square"))
        settings.waveform = Waveform::square;
    else if (endsWith("Triangle"))
        settings.waveform = Waveform::triangle;
    else if (endsWith("Sawtooth"))
        settings.waveform = Waveform::sawtooth;
    else
        settings.waveform = Waveform::sine;
    // Silence also gets amplitude 0, whatever its level.
    if (settings.waveform == Waveform::silence)
        settings.amplitude = 0.0F;

    // Any mode other than these three, including "Stereo", plays on both channels.
    if (channelMode == u"Left")
        settings.channels = Channels::left;
    else if (channelMode == u"Right")
        settings.channels = Channels::right;
    else if (channelMode == u"Alternating")
        settings.channels = Channels::alternating;
    else
        settings.channels = Channels::stereo;
    return settings;
}

// Keeps the raw values for the getters and publishes one whole snapshot, so render() never mixes
// old and new fields. The stream and the oscillator state are left alone, so a change applies from
// the next block, mid-tone.
void ToneGeneratorEngine::configure(const QString& toneType, float levelDBFS, const QString& channelMode)
{
    assertOwnerThread();
    toneType_ = toneType;
    levelDBFS_ = levelDBFS;
    channelMode_ = channelMode;
    frequency_ = frequencyOf(toneType);
    renderSettings_.write(renderSettingsFor(toneType_, levelDBFS_, channelMode_, frequency_));
}

// ---- the output stream ------------------------------------------------------

void ToneGeneratorEngine::assertOwnerThread() const
{
    // context_ belongs to the constructing thread. Q_ASSERT_X is compiled out in release builds.
    Q_ASSERT_X(QThread::currentThread() == context_.thread(), "ToneGeneratorEngine",
               "called off the thread that made it (the main thread)");
}

// False with no stream, for example after every format failed to open.
bool ToneGeneratorEngine::isRunning() const { return stream_ && stream_->isRunning(); }

void ToneGeneratorEngine::stopStream()
{
    // When the stream is not running this returns at once, so repeated calls do nothing.
    if (!isRunning())
        return;
    // The stream no longer renders even when stopping failed; the device
    // may not be told, which only the developer log needs to know.
    if (auto stopped = stream_->stop(); !stopped) {
        qCWarning(diagnostics::AppLogger::audio(), "ToneGeneratorEngine: stopping the output failed: %s",
                  qUtf8Printable(stopped.error()));
    }
}

model::Result<void> ToneGeneratorEngine::startStream()
{
    // Prefers the last open failure's text, so a start report says why there is no stream.
    if (!stream_)
        return model::fail(lastOpenFailure_.isEmpty() ? kNoStreamText : lastOpenFailure_);
    return stream_->start();
}

void ToneGeneratorEngine::closeStream()
{
    if (!stream_)
        return;
    stream_->close();
    // Leaves stream_ empty, so isRunning() is false and updateToneState() rebuilds before the next
    // start.
    stream_.reset();
}

model::Result<std::unique_ptr<platform::AudioOutputStream>> ToneGeneratorEngine::openStream(int sampleRate,
                                                                                            int channelCount)
{
    platform::AudioStreamParameters parameters;
    parameters.deviceId = currentOutputDeviceID_;
    parameters.sampleRate = sampleRate;
    parameters.channelCount = channelCount;
    parameters.clientName = kClientName;

    platform::AudioStreamCallbacks callbacks;
    // The rate is bound per stream, so a stream reopened at another rate renders at its own rate.
    const double rate = sampleRate;
    // The stream is closed before this generator goes away, so the callback
    // may hold it plainly. The buffer list lives on the real-time stack.
    callbacks.render = [this, rate](float* const* channels, int count, int frameCount,
                                    const platform::AudioRenderTime&) {
        // Wraps each separate channel pointer as a one-channel buffer of frameCount samples.
        // Channels past kMaxOutputChannels are never written.
        std::array<AudioBufferRef, kMaxOutputChannels> buffers;
        const int bufferCount = std::min(count, kMaxOutputChannels);
        for (int i = 0; i < bufferCount; ++i)
            buffers[size_t(i)] = AudioBufferRef{channels[i], 1, frameCount};
        render(frameCount, std::span<const AudioBufferRef>(buffers.data(), size_t(bufferCount)), rate);
    };
    callbacks.error = [this](const platform::AudioStreamError& error) {
        // Only a disconnection leads to a restart; other stream errors are just logged.
        onStreamError(error.kind == platform::AudioStreamError::Kind::disconnected);
    };
    // Stream errors are delivered in the context of context_, the main-thread object.
    callbacks.errorContext = &context_;
    return backend_.openOutputStream(parameters, std::move(callbacks));
}

void ToneGeneratorEngine::rebuildSourceNode()
{
    assertOwnerThread();
    // After shutdown() nothing reopens the output.
    if (isShutDown_)
        return;
    // Stopping and closing first means the old stream no longer calls render() when the new one
    // opens.
    stopStream();
    closeStream();

    std::optional<platform::AudioDeviceInfo> device;
    // If the device list can't be read, device stays empty and the fallback format is used.
    if (auto devices = backend_.devices()) {
        device = currentOutputDeviceID_ == platform::kNoAudioDevice
                     ? platform::defaultOutputDeviceOf(*devices)
                     : platform::findAudioDevice(*devices, currentOutputDeviceID_);
    }
    int sampleRate = kFallbackSampleRate;
    int channelCount = kFallbackChannelCount;
    // Example: a device preferring 44100 Hz with 6 channels opens at 44100 x 6. One reporting 0 Hz
    // gets 48000 Hz, and one reporting 16 channels gets 2.
    if (device && device->preferredSampleRate >= kMinSampleRate && device->preferredSampleRate <= kMaxSampleRate)
        sampleRate = device->preferredSampleRate;
    if (device && device->outputChannels >= 1 && device->outputChannels <= kMaxOutputChannels)
        channelCount = device->outputChannels;

    // The device's own format, then its rate in stereo, then 48 kHz stereo;
    // each (rate, channels) pair is tried once.
    std::vector<std::pair<int, int>> formats;
    // A 48 kHz stereo device yields just (48000, 2). A 44.1 kHz six-channel device yields (44100,
    // 6), (44100, 2), (48000, 2).
    for (const auto& format : {std::pair{sampleRate, channelCount}, std::pair{sampleRate, kFallbackChannelCount},
                              std::pair{kFallbackSampleRate, kFallbackChannelCount}}) {
        if (std::find(formats.begin(), formats.end(), format) == formats.end())
            formats.push_back(format);
    }
    for (const auto& [rate, channels] : formats) {
        auto opened = openStream(rate, channels);
        if (opened) {
            stream_ = std::move(*opened);
            break;
        }
        // Only the latest failure's text is kept, for startStream() to report.
        lastOpenFailure_ = opened.error();
    }
    if (!stream_) {
        // Reported with no retry action. stream_ stays empty and lastOpenFailure_ keeps the
        // reason.
        report(kFormatErrorTitle, kFormatErrorMessage);
        return;
    }
    lastOpenFailure_.clear();
}

void ToneGeneratorEngine::onStreamError(bool disconnected)
{
    if (disconnected) {
        // Goes through handleConfigurationChange(), which queues the restart instead of rebuilding
        // inside the stream's own error callback.
        handleConfigurationChange();
        return;
    }
    qCWarning(diagnostics::AppLogger::audio(), "ToneGeneratorEngine: the output device stopped asking for audio");
}

// ---- control -----------------------------------------------------------------

void ToneGeneratorEngine::resetOscillator()
{
    // The next tone starts at phase 0 with empty noise filters, and the sweep and the alternation
    // start again from their first second.
    phase_ = 0.0;
    pinkNoiseState_.fill(0.0F);
    brownNoiseState_ = 0.0F;
    sampleCounter_ = 0;
}

void ToneGeneratorEngine::updateToneState()
{
    assertOwnerThread();
    // Inactive means stop and reset. Active means start the stream, building it first if there is
    // none. A failure is reported with a retry that calls this method again.
    if (!isActive_) {
        stopStream();
        // The stream has stopped: nothing renders while the state resets.
        resetOscillator();
        return;
    }
    // Already running or shut down: there is nothing to do.
    if (isShutDown_ || isRunning())
        return;
    if (!stream_)
        rebuildSourceNode();
    if (auto started = startStream(); !started) {
        startFailureShown_ = true;
        report(kStartFailedTitle, kStartFailedMessage + started.error(), [this] { updateToneState(); });
        return;
    }
    // exchange clears the flag and returns its old value, so the banner is dismissed once after a
    // shown failure, not on every start.
    if (std::exchange(startFailureShown_, false))
        dismissBanner();
}

void ToneGeneratorEngine::handleConfigurationChange()
{
    assertOwnerThread();
    // Nothing is queued while inactive; the queued step checks isActive_ again.
    if (isShutDown_ || !isActive_)
        return;
    // Queued on the context: dropped when the generator has gone meanwhile.
    QMetaObject::invokeMethod(
        &context_,
        [this] {
            // The engine may have been deactivated between queuing and running this.
            if (isActive_)
                restart();
        },
        Qt::QueuedConnection);
}

void ToneGeneratorEngine::restart()
{
    assertOwnerThread();
    // Also guards the retry action, which can run long after the report.
    if (isShutDown_ || !isActive_)
        return;
    stopStream();
    rebuildSourceNode();
    if (!isActive_)
        return;
    if (auto started = startStream(); !started) {
        // The retry calls restart() again, using the device that is current then.
        report(kDeviceDisconnectedTitle, kRestartFailedMessage + started.error(), [this] { restart(); });
        return;
    }
    dismissBanner();
}

void ToneGeneratorEngine::setOutputDevice(quint32 deviceID)
{
    assertOwnerThread();
    if (isShutDown_)
        return;
    // Read before stopStream() makes isRunning() false. An active engine whose stream was not
    // running also counts as sounding.
    const bool wasSounding = isRunning() || isActive_;
    stopStream();

    // Routing succeeds for a device the audio system lists as an output now.
    auto devices = backend_.devices();
    std::optional<platform::AudioDeviceInfo> device;
    if (devices && deviceID != platform::kNoAudioDevice)
        device = platform::findAudioDevice(*devices, deviceID);
    // kNoAudioDevice, an unlisted id, or a device without outputs keeps the current device, and
    // the change is reported.
    if (!device || !device->hasOutput()) {
        report(kDeviceChangeFailedTitle, kDeviceChangeFailedMessage.arg(deviceID).arg(kBadDeviceStatus));
    } else {
        currentOutputDeviceID_ = deviceID;
        currentOutputDeviceUID_.reset();
        // The UID comes from the output list; if the id is absent there, it stays empty.
        for (const AudioDeviceInfo& output : outputDevicesFrom(*devices)) {
            if (output.id == deviceID)
                currentOutputDeviceUID_ = output.uid;
        }
        dismissBanner();
        // The media engine follows only when routing succeeds and a callback was given.
        if (selectMediaOutputDevice_)
            selectMediaOutputDevice_(deviceID);
    }

    // Rebuilt even after a rejected change, on whatever device is still current, because the
    // stream was stopped above.
    rebuildSourceNode();
    // Starts again only if it was sounding before and is still active.
    if (!wasSounding || !isActive_)
        return;
    if (auto started = startStream(); !started) {
        report(kDeviceDisconnectedTitle, kNewDeviceRestartFailedMessage + started.error(),
               [this, deviceID] { setOutputDevice(deviceID); });
    }
}

void ToneGeneratorEngine::syncToPreferredDevice(quint32 deviceID)
{
    assertOwnerThread();
    if (isShutDown_)
        return;
    auto devices = backend_.devices();
    if (!devices)
        return;
    const std::vector<AudioDeviceInfo> outputs = outputDevicesFrom(*devices);
    const auto listed = [&outputs](quint32 id) {
        return std::find_if(outputs.begin(), outputs.end(), [id](const AudioDeviceInfo& d) { return d.id == id; });
    };

    quint32 target = platform::kNoAudioDevice;
    // A listed preferred id wins; otherwise the backend's default output; with neither, nothing
    // changes. An unplugged preferred device therefore falls back to the default.
    if (deviceID != platform::kNoAudioDevice && listed(deviceID) != outputs.end()) {
        target = deviceID;
    } else if (auto fallback = platform::defaultOutputDeviceOf(*devices)) {
        target = fallback->id;
    }
    if (target == platform::kNoAudioDevice)
        return;

    const auto entry = listed(target);
    // The UID is refreshed even when the target is already current, so currentOutputDeviceUID()
    // matches the list read now.
    currentOutputDeviceUID_ = entry == outputs.end() ? std::nullopt : std::optional<QString>(entry->uid);
    // Rerouting only on a change avoids stopping and reopening a stream that already plays there.
    if (target != currentOutputDeviceID_)
        setOutputDevice(target);
}

void ToneGeneratorEngine::shutdown()
{
    assertOwnerThread();
    const std::lock_guard guard(lock_);
    // Cleared first so that updateToneState() takes its branch that stops and resets.
    isActive_ = false;
    updateToneState();
    stopStream();
    // isShutDown_ is set only after this, because the methods above return early once it is set.
    closeStream();
    // From now on nothing reopens the output, and device losses are not heard.
    isShutDown_ = true;
}

// ---- reports -----------------------------------------------------------------

void ToneGeneratorEngine::onMainThread(std::function<void()> step)
{
    // On context_'s thread the step runs at once. Otherwise it is queued, and Qt drops the queued
    // call if context_ is destroyed first.
    if (QThread::currentThread() == context_.thread()) {
        step();
        return;
    }
    QMetaObject::invokeMethod(&context_, std::move(step), Qt::QueuedConnection);
}

void ToneGeneratorEngine::report(const QString& title, const QString& message, std::function<void()> retry)
{
    // title and message are captured by value, so a queued step does not refer to the caller's
    // strings.
    onMainThread([this, title, message, retry = std::move(retry)] {
        std::optional<QString> actionTitle;
        std::function<void()> action;
        if (retry) {
            actionTitle = kRetryAudioAction;
            // The entry may outlive the generator; the action then does nothing.
            action = [alive = QPointer<QObject>(&context_), retry] {
                if (alive)
                    retry();
            };
        }
        // Every report uses the audioDeviceDisconnected category, which is what dismissBanner()
        // clears.
        errors_.log(ErrorSeverity::error, KnownErrorCategory::audioDeviceDisconnected, title, message,
                    std::move(actionTitle), std::move(action));
    });
}

void ToneGeneratorEngine::dismissBanner()
{
    onMainThread([this] { errors_.dismissBanner(KnownErrorCategory::audioDeviceDisconnected); });
}

// ---- rendering ---------------------------------------------------------------

void ToneGeneratorEngine::advancePhase(double step)
{
    // Example: a 1 kHz tone at 48 kHz steps 2 pi * 1000 / 48000, about 0.131 rad. Phase 6.25 plus
    // that step is 6.381, which wraps to about 0.098.
    phase_ += step;
    if (phase_ >= kToneGeneratorEngineTwoPi) {
        phase_ -= kToneGeneratorEngineTwoPi;
        // A step of more than a turn (a tone above the sample rate) would
        // otherwise let the phase grow without bound.
        if (phase_ >= kToneGeneratorEngineTwoPi)
            phase_ = std::fmod(phase_, kToneGeneratorEngineTwoPi);
    }
}

float ToneGeneratorEngine::nextSample(const RenderSettings& settings, double phaseStep, double sampleRate)
{
    const float a = settings.amplitude;
    const auto sweep = [&](const Sweep& sweep) {
        // t wraps every sweep.seconds, so the frequency jumps back to the start. At 48 kHz, frame
        // 168000 is 3.5 s into kSweep1kTo10k, which wraps to 0.5 s, giving 1000 * 10^(1/6), about
        // 1468 Hz.
        const double t = std::fmod(double(sampleCounter_) / sampleRate, sweep.seconds);
        const double hertz = sweep.startHertz * std::pow(sweep.ratio, t / sweep.seconds);
        const auto v = static_cast<float>(a * std::sin(phase_));
        // The step uses this sample's frequency, so the phase stays continuous while the frequency
        // glides.
        advancePhase(hertz * kToneGeneratorEngineTwoPi / sampleRate);
        return v;
    };
    switch (settings.waveform) {
    case Waveform::pinkNoise: {
        // Paul Kellet's refined pink-noise filter.
        const float w = random_.nextSigned();
        auto& b = pinkNoiseState_;
        b[0] = 0.99886F * b[0] + 0.0555179F * w;
        b[1] = 0.99332F * b[1] + 0.0750759F * w;
        b[2] = 0.969F * b[2] + 0.153852F * w;
        b[3] = 0.8665F * b[3] + 0.3104856F * w;
        b[4] = 0.55F * b[4] + 0.5329522F * w;
        b[5] = -0.7616F * b[5] - 0.016898F * w;
        // b[6] enters the sum with the previous sample's value before it is replaced.
        const float pink = b[0] + b[1] + b[2] + b[3] + b[4] + b[5] + b[6] + 0.5362F * w;
        b[6] = 0.115926F * w;
        // The division by 5 is the scaling counted in the bound of kLargestWaveformGain.
        return a * pink / 5.0F;
    }
    case Waveform::whiteNoise: return a * random_.nextSigned();
    case Waveform::brownNoise:
        // With feedback 0.98 the state stays within 0.05 / 0.02 = 2.5, and times 1.5 that gives
        // the 3.75 bound.
        brownNoiseState_ = brownNoiseState_ * 0.98F + random_.nextSigned() * 0.05F;
        return a * brownNoiseState_ * 1.5F;
    // Silence does not advance the phase.
    case Waveform::silence: return 0.0F;
    case Waveform::sweep20To20k: return sweep(kSweep20To20k);
    case Waveform::sweep1kTo10k: return sweep(kSweep1kTo10k);
    case Waveform::square: {
        // The sign of the sine, so phase 0 gives +a and the first half turn is high.
        const float v = std::sin(phase_) >= 0.0 ? a : -a;
        advancePhase(phaseStep);
        return v;
    }
    case Waveform::triangle: {
        // asin(sin x) folds the phase into a triangle between -pi/2 and pi/2, which 2/pi scales to
        // ±1. Phase pi/2 gives a, and phase 3 pi/2 gives -a.
        const auto v = static_cast<float>(a * std::asin(std::sin(phase_)) * 2.0 / std::numbers::pi);
        advancePhase(phaseStep);
        return v;
    }
    case Waveform::sawtooth: {
        // Rises from -a at phase 0 to just below a before the wrap; phase pi gives 0.
        const auto v = static_cast<float>(a * (phase_ / kToneGeneratorEngineTwoPi * 2.0 - 1.0));
        advancePhase(phaseStep);
        return v;
    }
    // The sine falls through to the shared code below the switch.
    case Waveform::sine: break;
    }
    const auto v = static_cast<float>(a * std::sin(phase_));
    advancePhase(phaseStep);
    return v;
}

void ToneGeneratorEngine::writeSilence(qint64 frameCount, std::span<const AudioBufferRef> buffers,
                                       qint64 channelCount) const
{
    // One interleaved buffer holds frameCount * channelCount samples; separate buffers hold
    // frameCount each. Example: 256 frames in one stereo buffer zero 512 samples, clamped to
    // sampleCount.
    const qint64 samplesPerBuffer = buffers.size() == 1 ? frameCount * channelCount : frameCount;
    for (const AudioBufferRef& buffer : buffers) {
        if (buffer.data)
            std::fill_n(buffer.data, std::clamp<qint64>(samplesPerBuffer, 0, buffer.sampleCount), 0.0F);
    }
}

void ToneGeneratorEngine::render(qint64 frameCount, std::span<const AudioBufferRef> buffers, double sampleRate)
{
    if (buffers.empty())
        return;
    // A single one-channel buffer counts as separate channels, with channelCount 1.
    const bool interleaved = buffers.size() == 1 && buffers.front().channelCount > 1;
    const qint64 channelCount = interleaved ? buffers.front().channelCount : qint64(buffers.size());
    // Read once per block, so a configure() during the block applies from the next one.
    const RenderSettings& settings = renderSettings_.read();
    // With no frames, no snapshot work or NDI chunk follows.
    if (frameCount <= 0)
        return;
    if (!isUsableRate(sampleRate)) {
        // No meaningful phase step exists; a tone would come out as NaN.
        writeSilence(frameCount, buffers, channelCount);
        return;
    }

    const double phaseStep = settings.frequency * kToneGeneratorEngineTwoPi / sampleRate;
    // The number of frames in each half-period of the alternating mode.
    const auto oneSecond = static_cast<std::uint64_t>(std::max(sampleRate, 1.0));  // frames
    // Looked at once per block, so that a block is mirrored whole or not at all.
    const bool mirrorToNDI = platform::ndiSharedSender() != nullptr;
    // Channels beyond ToneNDIMirror::kMaxChannels are not mirrored.
    const auto ndiChannels = static_cast<int>(std::min<qint64>(channelCount, ToneNDIMirror::kMaxChannels));
    // Clamped so the cast to int cannot overflow for an enormous rate.
    const auto ndiRate = static_cast<int>(std::min(sampleRate, double(std::numeric_limits<int>::max())));

    // In spans of at most one mirror chunk; each span is one NDI frame.
    for (qint64 first = 0; first < frameCount; first += ToneNDIMirror::kChunkFrames) {
        // The last span carries the remainder, so a block of 2.5 chunks gives spans of one chunk,
        // one chunk and half a chunk.
        const qint64 spanFrames = std::min<qint64>(ToneNDIMirror::kChunkFrames, frameCount - first);
        float* const ndi = mirrorToNDI ? ndiMirror_.acquire() : nullptr;
        for (qint64 frame = first; frame < first + spanFrames; ++frame) {
            const float v = nextSample(settings, phaseStep, sampleRate);
            ++sampleCounter_;
            float left = v;
            float right = v;
            switch (settings.channels) {
            case Channels::left: right = 0.0F; break;
            case Channels::right: left = 0.0F; break;
            case Channels::alternating:
                // The counter is incremented before this test. At 48000 Hz the left channel sounds
                // while the counter is 1 to 47999 and the right while it is 48000 to 95999.
                if ((sampleCounter_ / oneSecond) % 2 == 0)
                    right = 0.0F;
                else
                    left = 0.0F;
                break;
            case Channels::stereo: break;
            }

            if (interleaved) {
                const AudioBufferRef& buffer = buffers.front();
                // A frame is written only when all its channels fit in the buffer.
                if (buffer.data && (frame + 1) * channelCount <= buffer.sampleCount) {
                    float* const out = buffer.data + frame * channelCount;
                    for (qint64 j = 0; j < channelCount; ++j)
                        out[j] = j % 2 == 0 ? left : right;
                }
            } else {
                for (qint64 j = 0; j < channelCount; ++j) {
                    const AudioBufferRef& buffer = buffers[size_t(j)];
                    // Each separate buffer is checked on its own length.
                    if (buffer.data && frame < buffer.sampleCount)
                        buffer.data[frame] = j % 2 == 0 ? left : right;
                }
            }

            if (ndi) {
                // Mirror frames are packed ndiChannels wide from the span's start, and channels
                // past the second are zeroed.
                float* const slot = ndi + (frame - first) * ndiChannels;
                slot[0] = left;
                // A one-channel frame has no slot for the right sample.
                if (ndiChannels > 1) {
                    slot[1] = right;
                    std::fill(slot + 2, slot + ndiChannels, 0.0F);
                }
            }
        }
        if (ndi)
            ndiMirror_.publish(static_cast<int>(spanFrames), ndiChannels, ndiRate);
    }
}

}  // namespace tv::audio
