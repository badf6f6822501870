#pragma once
// An output stream through RtAudio, with planar float blocks handed to the
// render callback on RtAudio's (or JACK's) real-time thread. RtAudio says
// nothing when a device or the JACK server goes away, so a watchdog thread
// notices a stream that closed or stopped asking for audio and reports it.
// Made only by RtAudioBackend; owner's thread, as AudioOutputStream says.

#include "model/Result.h"
#include "platform/AudioOutputStream.h"
#include "platform/AudioRenderGate.h"
#include "platform/AudioStreamErrorReporter.h"
#include "platform/AudioStreamWatchdog.h"

#include <QString>

#include <atomic>
#include <cstdint>
#include <memory>
#include <mutex>
#include <vector>

class RtAudio;

namespace tv::platform {

class RtAudioOutputStream final : public AudioOutputStream {
public:
    // Opens a stopped stream on the device that `rtAudio` numbers
    // `deviceIndex` now; takes `rtAudio` over (RtAudio runs one stream per
    // instance). `format` holds the wished values; format() the real ones.
    [[nodiscard]] static model::Result<std::unique_ptr<RtAudioOutputStream>>
    open(std::unique_ptr<RtAudio> rtAudio, unsigned int deviceIndex, AudioStreamFormat format,
         const QString& clientName, AudioStreamCallbacks callbacks);

    // For open() only: the key keeps construction in this class.
    class ConstructionKey {
        friend class RtAudioOutputStream;
        ConstructionKey() = default;
    };
    RtAudioOutputStream(ConstructionKey, std::unique_ptr<RtAudio> rtAudio, AudioStreamFormat format,
                        AudioStreamCallbacks callbacks);
    ~RtAudioOutputStream() override;

    [[nodiscard]] model::Result<void> start() override;
    [[nodiscard]] model::Result<void> stop() override;
    void close() override;

    [[nodiscard]] bool isRunning() const override { return started_.load(); }
    [[nodiscard]] const AudioStreamFormat& format() const override { return format_; }
    [[nodiscard]] std::int64_t underflowCount() const override { return underflows_.load(); }

private:
    [[nodiscard]] model::Result<void> openStream(unsigned int deviceIndex, const QString& clientName);
    void stopRendering();
    static int renderThunk(void* outputBuffer, void* inputBuffer, unsigned int frameCount, double streamTime,
                           unsigned int status, void* self);
    void render(float* output, int frameCount, bool underflow);

    // ---- watchdog, under controlMutex_ ----
    [[nodiscard]] AudioStreamWatchdog::Look look() const;
    void stopDisconnected();

    std::unique_ptr<RtAudio> rtAudio_;  // under controlMutex_ once the watchdog runs
    AudioStreamFormat format_;
    const AudioRenderCallback renderCallback_;
    AudioStreamErrorReporter errors_;

    std::vector<float*> planePointers_;  // sized at open; filled per block on the render thread
    std::atomic<std::int64_t> sampleTime_{0};
    std::atomic<std::int64_t> callbacks_{0};
    std::atomic<std::int64_t> underflows_{0};
    // The render thread calls the callback only through the gate, so that
    // stop() can wait until no call is left running whatever the audio API
    // does on its side.
    AudioRenderGate renderGate_;

    std::mutex controlMutex_;  // owner calls and the watchdog's look at RtAudio, one at a time
    std::atomic<bool> started_{false};
    bool closed_ = false;  // under controlMutex_

    // Made once the stream is open; last, so that it ends first.
    std::unique_ptr<AudioStreamWatchdog> watchdog_;
};

}  // namespace tv::platform
