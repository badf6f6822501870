#pragma once
// The broadcast line-up tone generator: reference sines, logarithmic sweeps,
// square, triangle and sawtooth waves and white, pink and brown noise at a
// level in dBFS, on the left, right or both channels or alternating between
// them each second. It plays through an output stream of its own, apart
// from the media engine, so a tone sounds while no media does; each block is
// mirrored to the shared NDI sender while one is published, through a
// ring read by a thread of its own (ToneNDIMirror). Routing it to another
// device moves the media engine along (selectMediaOutputDevice).
//
// Threads: made, used and destroyed on the main thread, except render(),
// which the output stream calls on its real-time thread (and tests call
// directly while the stream is stopped). render() takes no lock, allocates
// nothing and never calls the NDI runtime, whatever the length of the
// block, and reads the tone settings as a whole snapshot published by
// configure(). Failures are reported through the ErrorManager on the main
// thread, category audioDeviceDisconnected.

#include "audio/AudioBufferListView.h"
#include "audio/AudioDeviceInfo.h"
#include "audio/ToneGeneratorControl.h"
#include "audio/ToneNDIMirror.h"
#include "audio/TripleBuffer.h"
#include "model/Result.h"

#include <QObject>
#include <QString>
#include <QtGlobal>

#include <array>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <span>
#include <vector>

namespace tv::diagnostics {
class ErrorManager;
}

namespace tv::platform {
class AudioBackend;
class AudioDeviceListSource;
class AudioOutputStream;
}  // namespace tv::platform

namespace tv::audio {

class ToneGeneratorEngine final : public ToneGeneratorControl {
public:
    using AudioDeviceInfo = audio::AudioDeviceInfo;
    // Asks the media audio engine to play through the same device.
    using SelectMediaOutputDevice = std::function<void(quint32 deviceID)>;

    // Output channels the generator opens at most; devices with more (or
    // an unknown count) are played in stereo.
    static constexpr int kMaxOutputChannels = 8;
    // The four-character "bad device" status ('!dev'), given in the report of a
    // device change to an id the audio system does not list as an output.
    static constexpr std::int32_t kBadDeviceStatus = 0x21646576;
    static const QString kClientName;  // the name the audio server shows for the tone's stream

    static const QString kRetryAudioAction;
    static const QString kFormatErrorTitle;
    static const QString kFormatErrorMessage;
    static const QString kStartFailedTitle;
    static const QString kStartFailedMessage;  // followed by the failure's text
    static const QString kDeviceDisconnectedTitle;
    static const QString kRestartFailedMessage;  // followed by the failure's text
    static const QString kDeviceChangeFailedTitle;
    static const QString kDeviceChangeFailedMessage;  // %1 device id, %2 status
    static const QString kNewDeviceRestartFailedMessage;  // followed by the failure's text

    // `backend` and `errors` must outlive the generator. Opens (stopped) a
    // stream on the backend's default output for the default tone.
    ToneGeneratorEngine(platform::AudioBackend& backend, SelectMediaOutputDevice selectMediaOutputDevice,
                        diagnostics::ErrorManager& errors);
    ~ToneGeneratorEngine() override;

    // The process's generator: on the system audio backend, taking the
    // shared media audio engine along to every device it moves to. Made on
    // first use, which must be on the main thread; never destroyed (the
    // application's shutdown calls shutdown()).
    [[nodiscard]] static ToneGeneratorEngine& shared();

    ToneGeneratorEngine(const ToneGeneratorEngine&) = delete;
    ToneGeneratorEngine& operator=(const ToneGeneratorEngine&) = delete;

    // Every output device of the process's audio system, asked afresh.
    // Any non-real-time thread.
    [[nodiscard]] static std::vector<AudioDeviceInfo> availableOutputDevices();
    [[nodiscard]] static std::vector<AudioDeviceInfo> availableOutputDevices(platform::AudioDeviceListSource& source);

    // ---- ToneGeneratorControl ----
    void configure(const QString& toneType, float levelDBFS, const QString& channelMode) override;
    void syncToPreferredDevice(quint32 deviceID) override;
    void setActive(bool active) override { isActive_ = active; }
    [[nodiscard]] bool isActive() const override { return isActive_; }
    void updateToneState() override;
    void shutdown() override;

    // Routes the tone (and the media engine) to `deviceID` and comes back
    // sounding when it was sounding.
    void setOutputDevice(quint32 deviceID);
    // Reopens the output stream on the current device, in its format.
    void rebuildSourceNode();
    // Rebuilds and starts again after the device went away or changed.
    void restart();
    // The output stream reported that its device went away.
    void handleConfigurationChange();

    // ---- settings as configured (main thread) ----
    [[nodiscard]] const QString& toneType() const { return toneType_; }
    [[nodiscard]] float levelDBFS() const { return levelDBFS_; }
    [[nodiscard]] const QString& channelMode() const { return channelMode_; }
    [[nodiscard]] float frequency() const { return frequency_; }  // hertz
    [[nodiscard]] quint32 currentOutputDeviceID() const { return currentOutputDeviceID_; }
    [[nodiscard]] std::optional<QString> currentOutputDeviceUID() const override { return currentOutputDeviceUID_; }

    // Real-time thread, or any one thread while the stream is stopped.
    // Fills `frameCount` frames of `buffers` at `sampleRate` hertz: one
    // buffer of several interleaved channels, or one channel per buffer.
    // Samples beyond a buffer's sampleCount are not written. Every sample
    // written is finite: a level too loud to render plays at full scale,
    // and a rate below 1 Hz (or not finite) gives silence.
    void render(qint64 frameCount, std::span<const AudioBufferRef> buffers, double sampleRate);

private:
    // What render() uses of the settings, derived once per configure().
    enum class Waveform {
        sine, square, triangle, sawtooth, sweep20To20k, sweep1kTo10k, pinkNoise, whiteNoise, brownNoise, silence
    };
    enum class Channels { stereo, left, right, alternating };
    struct RenderSettings {
        Waveform waveform = Waveform::sine;
        Channels channels = Channels::stereo;
        float amplitude = 0.0F;     // linear peak
        double frequency = 1000.0;  // hertz, of the periodic waveforms
    };

    // A small, fast generator for the noise, seeded from the system's
    // random source; real-time safe.
    class NoiseRandom {
    public:
        NoiseRandom();
        // Uniform over k / 2^23 - 1 for k in 0 ... 2^24: the closed range [-1, 1].
        float nextSigned();

    private:
        std::uint64_t state_;
    };

    [[nodiscard]] static RenderSettings renderSettingsFor(const QString& toneType, float levelDBFS,
                                                          const QString& channelMode, float frequency);
    // Every operation but render() belongs to the thread that made the
    // generator; checked in debug builds.
    void assertOwnerThread() const;
    [[nodiscard]] bool isRunning() const;
    void stopStream();
    [[nodiscard]] model::Result<void> startStream();
    void closeStream();
    [[nodiscard]] model::Result<std::unique_ptr<platform::AudioOutputStream>> openStream(int sampleRate,
                                                                                         int channelCount);
    void onStreamError(bool disconnected);
    void resetOscillator();
    [[nodiscard]] float nextSample(const RenderSettings& settings, double phaseStep, double sampleRate);
    void advancePhase(double step);
    void writeSilence(qint64 frameCount, std::span<const AudioBufferRef> buffers, qint64 channelCount) const;

    void report(const QString& title, const QString& message, std::function<void()> retry = {});
    void dismissBanner();
    void onMainThread(std::function<void()> step);

    platform::AudioBackend& backend_;
    const SelectMediaOutputDevice selectMediaOutputDevice_;
    diagnostics::ErrorManager& errors_;
    // Lives on the main thread: the context of stream errors and queued
    // steps, and the weak handle that retry actions hold.
    QObject context_;

    // The generator's own output (engine and source node in one): open on
    // currentOutputDeviceID_ with the render callback bound; none when it
    // could not be opened.
    std::unique_ptr<platform::AudioOutputStream> stream_;
    QString lastOpenFailure_;  // why stream_ is none
    std::mutex lock_;          // held by shutdown()
    bool isShutDown_ = false;
    bool startFailureShown_ = false;  // the last start failed and said so

    quint32 currentOutputDeviceID_ = 0;  // 0: the backend's default output
    std::optional<QString> currentOutputDeviceUID_;
    bool isActive_ = false;
    float frequency_ = 1000.0F;
    QString toneType_ = QStringLiteral("1kHz");
    float levelDBFS_ = -18.0F;
    QString channelMode_ = QStringLiteral("Stereo");
    TripleBuffer<RenderSettings> renderSettings_;

    // Render state: touched by render(), and reset by the main thread only
    // while the stream is stopped.
    double phase_ = 0.0;  // radians, in [0, 2 pi)
    std::array<float, 7> pinkNoiseState_{};
    float brownNoiseState_ = 0.0F;
    std::uint64_t sampleCounter_ = 0;  // frames since the tone last stopped
    NoiseRandom random_;
    ToneNDIMirror ndiMirror_;  // render()'s way to the NDI sender
};

}  // namespace tv::audio
