#pragma once
// An input stream through RtAudio (PulseAudio or ALSA): planar float
// capture from the first channels of one device, handed to the capture
// callback on RtAudio's thread. JACK goes through JackInputStream instead.
// Made only by RtAudioBackend; owner's thread, as AudioInputStream says.

#include "platform/AudioInputStream.h"

#include <QString>

#include <array>
#include <atomic>
#include <memory>
#include <mutex>

class RtAudio;

namespace tv::platform {

class RtAudioInputStream final : public AudioInputStream {
public:
    static constexpr int kMaxChannels = 8;

    // Opens a stopped stream on the device RtAudio numbers `deviceIndex`.
    [[nodiscard]] static model::Result<std::unique_ptr<RtAudioInputStream>>
    open(std::unique_ptr<RtAudio> rtAudio, unsigned int deviceIndex, AudioStreamFormat format, const QString& clientName,
         AudioInputCallbacks callbacks);

    class ConstructionKey {
        friend class RtAudioInputStream;
        ConstructionKey() = default;
    };
    RtAudioInputStream(ConstructionKey, std::unique_ptr<RtAudio> rtAudio, AudioStreamFormat format,
                       AudioInputCallbacks callbacks);
    ~RtAudioInputStream() override;

    [[nodiscard]] model::Result<void> start() override;
    [[nodiscard]] model::Result<void> stop() override;
    void close() override;
    [[nodiscard]] bool isRunning() const override { return started_.load(); }
    [[nodiscard]] const AudioStreamFormat& format() const override { return format_; }

private:
    static int captureThunk(void* output, void* input, unsigned int frames, double time, unsigned int status, void* self);

    std::unique_ptr<RtAudio> rtAudio_;
    AudioStreamFormat format_;
    AudioInputCallbacks callbacks_;
    std::array<const float*, kMaxChannels> planes_{};
    std::mutex controlMutex_;
    std::atomic<bool> started_{false};
    std::atomic<bool> capturing_{false};
    bool closed_ = false;
};

}  // namespace tv::platform
