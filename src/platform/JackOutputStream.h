#pragma once
// An output stream straight on libjack: one JACK client per stream, with
// one output port per channel, connected to the device's input ports while
// the stream runs. The port buffers are the planes the render callback
// fills, on the client's process thread. RtAudio is not used here because
// its JACK API opens and closes extra clients for every device look and
// stream it opens, beside the process's long-lived lister client.
// libjack tells when the server shuts the client out; a watchdog thread
// reports that, and a started stream the server stopped calling.
// Made only by RtAudioBackend; owner's thread, as AudioOutputStream says.

#include "model/Result.h"
#include "platform/AudioOutputStream.h"
#include "platform/AudioRenderGate.h"
#include "platform/AudioStreamErrorReporter.h"
#include "platform/AudioStreamWatchdog.h"
#include "platform/JackClient.h"

#include <QString>

#include <jack/types.h>

#include <atomic>
#include <cstdint>
#include <memory>
#include <mutex>
#include <vector>

namespace tv::platform {

class JackOutputStream final : public AudioOutputStream {
public:
    // Opens a stopped stream on `format.device` of the server `serverName`
    // (empty: the one libjack picks) as a client named `clientName` (empty:
    // a default). The period is the server's; the rate must be the
    // server's. `format` holds the wished values, format() the real ones.
    [[nodiscard]] static model::Result<std::unique_ptr<JackOutputStream>>
    open(AudioStreamFormat format, const QString& clientName, const QString& serverName,
         AudioStreamCallbacks callbacks);

    // For open() only: the key keeps construction in this class.
    class ConstructionKey {
        friend class JackOutputStream;
        ConstructionKey() = default;
    };
    JackOutputStream(ConstructionKey, AudioStreamFormat format, AudioStreamCallbacks callbacks);
    ~JackOutputStream() override;

    [[nodiscard]] model::Result<void> start() override;
    [[nodiscard]] model::Result<void> stop() override;
    void close() override;

    [[nodiscard]] bool isRunning() const override { return started_.load(); }
    [[nodiscard]] const AudioStreamFormat& format() const override { return format_; }
    [[nodiscard]] std::int64_t underflowCount() const override { return underflows_.load(); }

private:
    [[nodiscard]] model::Result<void> openClient(const QString& clientName, const QString& serverName);
    [[nodiscard]] model::Result<void> connectToDevice();
    void deactivate();

    // ---- libjack's threads ----
    static int processThunk(jack_nframes_t frameCount, void* self);
    static int xrunThunk(void* self);
    static void shutdownThunk(jack_status_t code, const char* reason, void* self);
    void render(jack_nframes_t frameCount);

    // ---- watchdog, under controlMutex_ ----
    [[nodiscard]] AudioStreamWatchdog::Look look() const;
    void stopDisconnected();

    AudioStreamFormat format_;
    const AudioRenderCallback renderCallback_;
    AudioStreamErrorReporter errors_;

    JackClientHandle client_;          // set at open, closed by close()
    std::vector<jack_port_t*> ports_;  // one per channel, owned by client_
    // Sized at open; filled per block on the process thread.
    std::vector<float*> portBuffers_;
    std::vector<float*> planePointers_;

    std::atomic<std::int64_t> sampleTime_{0};
    std::atomic<std::int64_t> callbacks_{0};
    std::atomic<std::int64_t> underflows_{0};
    std::atomic<bool> xrunPending_{false};  // set by libjack's xrun notice, taken by the next block
    std::atomic<bool> serverGone_{false};   // set by libjack's shutdown notice
    // The process thread calls the callback only through the gate, so that
    // stopping can wait until no call is left running.
    AudioRenderGate renderGate_;

    std::mutex controlMutex_;  // owner calls and the watchdog's look, one at a time
    std::atomic<bool> started_{false};
    bool active_ = false;  // under controlMutex_: the client is activated
    bool closed_ = false;  // under controlMutex_

    // Made once the client is open; last, so that it ends first.
    std::unique_ptr<AudioStreamWatchdog> watchdog_;
};

}  // namespace tv::platform
