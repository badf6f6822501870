#pragma once
// An input stream straight on libjack: one client with one input port per
// channel, connected to the capture ports of the device (a JACK client such
// as "system") while the stream runs. The port buffers are the planes the
// capture callback reads, on the client's process thread. Clients are
// opened and closed through openJackClient (JackClient.h explains why).
// Made only by RtAudioBackend; owner's thread, as AudioInputStream says.

#include "platform/AudioInputStream.h"
#include "platform/JackClient.h"

#include <QString>

#include <array>
#include <atomic>
#include <memory>
#include <vector>

namespace tv::platform {

class JackInputStream final : public AudioInputStream {
public:
    static constexpr int kMaxChannels = 8;
    static constexpr char kDefaultClientName[] = "Tessaro Vanta Audio In";

    // Opens a stopped stream on `format.device` of the server `serverName`
    // (empty: the one libjack picks).
    [[nodiscard]] static model::Result<std::unique_ptr<JackInputStream>>
    open(AudioStreamFormat format, const QString& clientName, const QString& serverName, AudioInputCallbacks callbacks);

    class ConstructionKey {
        friend class JackInputStream;
        ConstructionKey() = default;
    };
    JackInputStream(ConstructionKey, AudioStreamFormat format, AudioInputCallbacks callbacks);
    ~JackInputStream() override;

    [[nodiscard]] model::Result<void> start() override;
    [[nodiscard]] model::Result<void> stop() override;
    void close() override;
    [[nodiscard]] bool isRunning() const override { return started_.load(); }
    [[nodiscard]] const AudioStreamFormat& format() const override { return format_; }

private:
    static int processThunk(unsigned int frameCount, void* self);
    static void shutdownThunk(jack_status_t code, const char* reason, void* self);
    void capture(unsigned int frameCount);  // JACK's process thread

    AudioStreamFormat format_;
    AudioInputCallbacks callbacks_;
    JackClientHandle client_;
    std::vector<void*> ports_;  // jack_port_t*, owned by the client
    std::array<const float*, kMaxChannels> planes_{};
    std::atomic<bool> started_{false};
    std::atomic<bool> capturing_{false};
};

}  // namespace tv::platform
