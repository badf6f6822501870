#pragma once
// An audio backend without hardware: one virtual output device that pulls
// the render callback either on its own thread at the device's pace
// (steady_clock, one period at a time) or, in manual clocking, only when
// pump() is called, so engines can be driven block by block and checked
// deterministically. For headless runs and tests.
// Any non-real-time thread; pump() only in manual clocking.

#include "model/Result.h"
#include "platform/AudioBackend.h"
#include "platform/AudioStream.h"

#include <QString>

#include <functional>
#include <memory>

namespace tv::platform {

class NullAudioDevice;

class NullAudioBackend final : public AudioBackend {
public:
    enum class Clocking {
        realTime,  // each stream renders on its own thread at sampleRate frames a second
        manual,    // nothing renders until pump()
    };

    // Sees every rendered block after the render callback wrote it, on the
    // thread that rendered it.
    using OutputObserver = std::function<void(const float* const* channels, int channelCount, int frameCount)>;

    // Fills the planes of one captured block on the capturing thread, as a
    // microphone would: `channelCount` planes of `frameCount` samples.
    using InputSource = std::function<void(float* const* channels, int channelCount, int frameCount)>;

    struct Options {
        Clocking clocking = Clocking::realTime;
        int channelCount = 2;                      // of the virtual device
        int sampleRate = kDefaultAudioSampleRate;  // hertz, the only rate it takes
        OutputObserver outputObserver;
        // With a source the device also records, and input streams capture
        // from it (at the device's pace, or per pumpInput in manual clocking).
        InputSource inputSource;
    };

    static const QString kApiName;     // "null"
    static const QString kDeviceName;  // "Null Output"

    NullAudioBackend();
    explicit NullAudioBackend(Options options);
    ~NullAudioBackend() override;

    NullAudioBackend(const NullAudioBackend&) = delete;
    NullAudioBackend& operator=(const NullAudioBackend&) = delete;

    [[nodiscard]] QString apiName() const override { return kApiName; }
    [[nodiscard]] model::Result<AudioDeviceList> devices() override;
    [[nodiscard]] model::Result<std::unique_ptr<AudioOutputStream>>
    openOutputStream(const AudioStreamParameters& parameters, AudioStreamCallbacks callbacks) override;

    // Manual clocking: renders `frames` more frames into every started
    // stream, in calls of at most the stream's period, on the calling
    // thread. Returns the frames each started stream rendered (0 when no
    // stream runs, and always 0 in real-time clocking).
    int pump(int frames);
    // Manual clocking: captures `frames` more frames from the source into
    // every started input stream, in blocks of at most its period, on the
    // calling thread. Returns the frames each captured.
    int pumpInput(int frames);
    [[nodiscard]] model::Result<std::unique_ptr<AudioInputStream>>
    openInputStream(const AudioInputParameters& parameters, AudioInputCallbacks callbacks) override;

    // Unplugs the virtual device (false) or plugs it back (true). Unplugged
    // it is not listed, streams cannot open or start, and running streams
    // stop and report `disconnected`.
    void setDeviceConnected(bool connected);

    // The source and the started input streams (defined in the .cpp).
    struct Inputs;

private:
    std::shared_ptr<NullAudioDevice> device_;  // shared with the streams it opened
    OutputObserver observer_;
    std::shared_ptr<Inputs> inputs_;  // shared with the input streams it opened
};

}  // namespace tv::platform
