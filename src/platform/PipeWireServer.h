#pragma once
// PipeWireServer: a FrameShare server of PipeWireFrameShare, a driving
// video source node named after the server, with "application.name" and
// its uuid under PipeWireFrameShare::kUuidProperty, sending BGRx frames in
// shared-memory buffers. It has clients while its stream is streaming
// (linked to a running reader). It belongs to the connection it was made
// on: once that is lost, publishing fails and it is made anew.
//
// Threads: as FrameShare::Server (the owner's thread); connect() under the
// loop lock; the stream's events on the loop thread.

#include "platform/FrameShare.h"
#include "platform/PipeWireFrameShare.h"

#include <pipewire/stream.h>

#include <QString>

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <memory>

namespace tv::platform {

class PipeWireServer final : public FrameShare::Server {
public:
    explicit PipeWireServer(std::shared_ptr<PipeWireFrameShare::Core> core);
    ~PipeWireServer() override;
    PipeWireServer(const PipeWireServer&) = delete;
    PipeWireServer& operator=(const PipeWireServer&) = delete;

    // Under the loop lock.
    int connect(const QString& name, const QString& appName, const QString& uuid);
    bool hasClients() const override;
    bool isLost() const override;
    model::Result<void> publish(const std::uint8_t* pixels, int width, int height, std::size_t bytesPerRow) override;
    FrameShareError lastError() const override;

private:
    model::Result<void> failed(int code, QString message);
    static const pw_stream_events& events();

    // ---- loop thread ----
    static void onStateChanged(void* data, pw_stream_state /*old*/, pw_stream_state state, const char* /*error*/);
    static void onParamChanged(void* data, std::uint32_t id, const spa_pod* param);

    std::shared_ptr<PipeWireFrameShare::Core> core_;
    std::uint64_t connection_ = 0;  // set once, under the loop lock, before any use
    pw_stream* stream_ = nullptr;
    spa_hook listener_{};
    std::atomic<bool> streaming_{false};
    std::atomic<int> streamError_{0};
    int offeredWidth_ = 0;   // under the loop lock
    int offeredHeight_ = 0;  // under the loop lock
    int formatWidth_ = 0;    // under the loop lock
    int formatHeight_ = 0;   // under the loop lock
    FrameShareError lastError_;  // owner thread
};

}  // namespace tv::platform
