#pragma once
// PipeWireClient: a FrameShare client of PipeWireFrameShare, a consumer
// stream aimed at a node's serial ("target.object"), linked by the session
// manager; BGRx, BGRA, RGBx and RGBA arrive as BGRA with alpha 255. Only the
// newest frame is kept, in images reused once nobody holds them. It
// belongs to the connection it was made on: once that is lost, or its
// server goes, it is no longer valid and is made anew.
//
// Threads: as FrameShare::Client; connect() under the loop lock; the
// stream's events (and the new-frame handler) on the loop thread.

#include "platform/FrameShare.h"
#include "platform/PipeWireFrameShare.h"

#include <pipewire/stream.h>
#include <spa/param/video/raw.h>

#include <QString>

#include <atomic>
#include <cstdint>
#include <memory>
#include <mutex>
#include <vector>

namespace tv::platform {

class PipeWireClient final : public FrameShare::Client {
public:
    PipeWireClient(std::shared_ptr<PipeWireFrameShare::Core> core, FrameShare::NewFrameHandler handler);
    ~PipeWireClient() override;
    PipeWireClient(const PipeWireClient&) = delete;
    PipeWireClient& operator=(const PipeWireClient&) = delete;

    // Under the loop lock. `target` is the node's object serial.
    void connect(const QString& target);
    bool isValid() const override;
    std::shared_ptr<const FrameShareImage> newestFrame() const override;
    void stop() override;

private:
    static const pw_stream_events& events();

    // ---- loop thread ----
    static void onStateChanged(void* data, pw_stream_state old, pw_stream_state state, const char* /*error*/);
    static void onParamChanged(void* data, std::uint32_t id, const spa_pod* param);
    static void onProcess(void* data);

    // Copies one shared buffer into the newest image; false when it holds
    // no whole frame.
    bool keep(const spa_data& plane);

    // An image nobody else holds, of this size, from the spares; a new one
    // when all are held.
    std::shared_ptr<FrameShareImage> spareImage(int width, int height);

    std::shared_ptr<PipeWireFrameShare::Core> core_;
    const FrameShare::NewFrameHandler handler_;
    std::uint64_t connection_ = 0;  // set once, under the loop lock, before valid_
    pw_stream* stream_ = nullptr;   // under the loop lock
    spa_hook listener_{};
    std::atomic<bool> valid_{false};
    spa_video_info_raw format_{};  // loop thread

    mutable std::mutex frameLock_;
    std::shared_ptr<const FrameShareImage> newest_;          // guarded by frameLock_
    std::vector<std::shared_ptr<FrameShareImage>> spares_;   // guarded by frameLock_
};

}  // namespace tv::platform
