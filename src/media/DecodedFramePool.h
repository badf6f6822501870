#pragma once
// DecodedFramePool: the memory FFmpeg's software video decoders decode into,
// shared by every decoder whose frames have planes of the same sizes.
//
// FFmpeg's own frame pool belongs to one codec context and zero-fills each
// plane it makes. Large blocks are mapped pages of their own in this process
// (platform/ProcessAllocator.h), so every new decoder's first frame cleared
// freshly mapped pages, faulting them in one by one, for planes the decoder
// then overwrites: a cold 1080p start spent more on that than on decoding.
// Here the planes come from process-wide pools keyed by plane size, so a
// decoder opened while another of that size lives (the clip on air, the one
// before at a loop point) takes the planes the other gave back, with
// whatever picture they last held, as FFmpeg's own pool hands out a plane
// again. A pool goes when no decoder holds it, and its planes with it.
//
// Threads: any. The get_buffer2 callback is called on the codec's threads.

#include "audio/FFmpegHandles.h"

#include <array>
#include <cstdint>
#include <memory>
#include <mutex>

namespace tv::media {

class DecodedFramePool {
public:
    // Plane memory made since the process started, by every pool: a decoder
    // that takes planes another gave back makes none. Any thread.
    struct ProcessStatistics {
        std::int64_t planesMade = 0;
    };
    [[nodiscard]] static ProcessStatistics processStatistics();

    DecodedFramePool();
    ~DecodedFramePool();
    DecodedFramePool(const DecodedFramePool&) = delete;
    DecodedFramePool& operator=(const DecodedFramePool&) = delete;

    // Lets `context` (not yet opened) take its frames from here; this object
    // must outlive the context. Decoders without direct rendering and
    // hardware frames keep FFmpeg's own buffers.
    void attach(AVCodecContext& context, const AVCodec& codec);

    // Something that keeps the pools of the frames handed out so far alive
    // while it is held, so that the next decoder of the same sizes finds
    // their planes after this one is gone. Null before the first frame.
    [[nodiscard]] std::shared_ptr<const void> keepAlive() const;

    struct PlanePool;

private:
    struct Layout {
        int format = -1;
        int width = 0;
        int height = 0;
        std::array<int, 4> linesize{};
        std::array<std::shared_ptr<PlanePool>, 4> planes;
    };

    static int getBuffer(AVCodecContext* context, AVFrame* frame, int flags);
    [[nodiscard]] int fill(AVCodecContext& context, AVFrame& frame, int flags);
    // The layout for frames of `frame`'s format and size, made anew when they
    // change; false when FFmpeg cannot describe it.
    [[nodiscard]] bool prepareLayoutLocked(AVCodecContext& context, const AVFrame& frame);

    mutable std::mutex mutex_;
    Layout layout_;  // guarded by mutex_
};

}  // namespace tv::media
