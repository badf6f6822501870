#include "media/DecodedFramePool.h"

extern "C" {
#include <libavutil/buffer.h>
#include <libavutil/imgutils.h>
#include <libavutil/pixdesc.h>
}

#include <algorithm>
#include <atomic>
#include <climits>
#include <utility>
#include <vector>

namespace tv::media {

namespace {

// The largest row and plane alignment FFmpeg's SIMD code asks of a frame
// (AVX-512); planes start where av_malloc puts them, as in FFmpeg's pool.
constexpr int kStrideAlignment = 64;
// Room FFmpeg's own pool leaves after a plane, for SIMD reads past its end.
constexpr int kPlanePadding = 16 + kStrideAlignment - 1;

std::atomic<std::int64_t> planesMade{0};

AVBufferRef* makePlane(void* /*opaque*/, std::size_t size)
{
    // Not cleared: a decoder writes every pixel of a plane before it is shown.
    AVBufferRef* plane = av_buffer_alloc(size);
    if (plane != nullptr)
        planesMade.fetch_add(1, std::memory_order_relaxed);
    return plane;
}

}  // namespace

struct DecodedFramePool::PlanePool {
    explicit PlanePool(std::size_t planeSize)
        : size(planeSize), pool(av_buffer_pool_init2(planeSize, nullptr, makePlane, nullptr))
    {
    }
    ~PlanePool()
    {
        // Planes still out return to the system when their frames go.
        av_buffer_pool_uninit(&pool);
    }
    PlanePool(const PlanePool&) = delete;
    PlanePool& operator=(const PlanePool&) = delete;

    // The pool of planes of `size` bytes every decoder shares while any holds it.
    static std::shared_ptr<PlanePool> shared(std::size_t size)
    {
        struct Entry {
            std::size_t size;
            std::weak_ptr<PlanePool> pool;
        };
        static std::mutex registryMutex;
        static std::vector<Entry> registry;
        const std::lock_guard lock(registryMutex);
        std::erase_if(registry, [](const Entry& entry) { return entry.pool.expired(); });
        for (const Entry& entry : registry) {
            if (entry.size == size) {
                if (auto pool = entry.pool.lock())
                    return pool;
            }
        }
        auto pool = std::make_shared<PlanePool>(size);
        if (pool->pool == nullptr)
            return nullptr;
        registry.push_back(Entry{size, pool});
        return pool;
    }

    const std::size_t size;
    AVBufferPool* pool;
};

DecodedFramePool::ProcessStatistics DecodedFramePool::processStatistics()
{
    return ProcessStatistics{planesMade.load(std::memory_order_relaxed)};
}

DecodedFramePool::DecodedFramePool() = default;
DecodedFramePool::~DecodedFramePool() = default;

void DecodedFramePool::attach(AVCodecContext& context, const AVCodec& codec)
{
    if ((codec.capabilities & AV_CODEC_CAP_DR1) == 0)
        return;
    context.opaque = this;
    context.get_buffer2 = &DecodedFramePool::getBuffer;
#if LIBAVCODEC_VERSION_MAJOR < 60
    // getBuffer may be called from the codec's frame threads at once, which
    // it allows for. Older FFmpeg wants that said, or it warns on each open;
    // from version 60 on every callback must allow it.
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wdeprecated-declarations"
    context.thread_safe_callbacks = 1;
#pragma GCC diagnostic pop
#endif
}

std::shared_ptr<const void> DecodedFramePool::keepAlive() const
{
    const std::lock_guard lock(mutex_);
    if (layout_.format < 0)
        return nullptr;
    return std::make_shared<const std::array<std::shared_ptr<PlanePool>, 4>>(layout_.planes);
}

int DecodedFramePool::getBuffer(AVCodecContext* context, AVFrame* frame, int flags)
{
    auto* self = static_cast<DecodedFramePool*>(context->opaque);
    const AVPixFmtDescriptor* descriptor = av_pix_fmt_desc_get(static_cast<AVPixelFormat>(frame->format));
    if (self == nullptr || context->hw_frames_ctx != nullptr || descriptor == nullptr ||
        (descriptor->flags & AV_PIX_FMT_FLAG_HWACCEL) != 0)
        return avcodec_default_get_buffer2(context, frame, flags);
    return self->fill(*context, *frame, flags);
}

bool DecodedFramePool::prepareLayoutLocked(AVCodecContext& context, const AVFrame& frame)
{
    if (layout_.format == frame.format && layout_.width == frame.width && layout_.height == frame.height)
        return true;
    layout_ = {};
    const auto format = static_cast<AVPixelFormat>(frame.format);
    int width = frame.width;
    int height = frame.height;
    int strideAlignment[AV_NUM_DATA_POINTERS] = {};
    avcodec_align_dimensions2(&context, &width, &height, strideAlignment);
    // Rows as FFmpeg's own pool lays them out: the width is widened until
    // every plane's row meets the codec's alignment, so that the planes'
    // rows keep their ratios (a chroma row half a luma row).
    std::array<int, 4> linesize{};
    for (;;) {
        if (av_image_fill_linesizes(linesize.data(), format, width) < 0)
            return false;
        bool aligned = true;
        for (int i = 0; i < 4; ++i) {
            const int alignment = std::max(strideAlignment[i], 1);
            aligned = aligned && linesize[i] % alignment == 0;
        }
        if (aligned)
            break;
        if (width > INT_MAX / 2)
            return false;
        width += width & ~(width - 1);  // the lowest bit set: a coarser alignment next time
    }
    ptrdiff_t rows[4] = {linesize[0], linesize[1], linesize[2], linesize[3]};
    std::size_t sizes[4] = {};
    if (av_image_fill_plane_sizes(sizes, format, height, rows) < 0)
        return false;
    Layout layout;
    layout.format = frame.format;
    layout.width = frame.width;
    layout.height = frame.height;
    layout.linesize = linesize;
    for (int i = 0; i < 4 && sizes[i] > 0; ++i) {
        if (sizes[i] > std::size_t(INT_MAX - kPlanePadding))
            return false;
        layout.planes[i] = PlanePool::shared(sizes[i] + kPlanePadding);
        if (!layout.planes[i])
            return false;
    }
    layout_ = std::move(layout);
    return true;
}

int DecodedFramePool::fill(AVCodecContext& context, AVFrame& frame, int flags)
{
    std::array<std::shared_ptr<PlanePool>, 4> planes;
    std::array<int, 4> linesize{};
    {
        const std::lock_guard lock(mutex_);
        if (!prepareLayoutLocked(context, frame))
            return avcodec_default_get_buffer2(&context, &frame, flags);
        planes = layout_.planes;
        linesize = layout_.linesize;
    }
    for (int i = 0; i < AV_NUM_DATA_POINTERS; ++i) {
        frame.data[i] = nullptr;
        frame.linesize[i] = 0;
    }
    frame.extended_data = frame.data;
    for (int i = 0; i < 4 && planes[i]; ++i) {
        frame.buf[i] = av_buffer_pool_get(planes[i]->pool);
        if (frame.buf[i] == nullptr) {
            for (int j = 0; j < i; ++j)
                av_buffer_unref(&frame.buf[j]);
            return AVERROR(ENOMEM);
        }
        frame.data[i] = frame.buf[i]->data;
        frame.linesize[i] = linesize[i];
    }
    return 0;
}

}  // namespace tv::media
