#pragma once
// KeyFillProcessor: splits an output's picture into the key or the fill of
// a key/fill pair for a downstream keyer, with one GPU pass on the frame
// bus's device. Key = the source's alpha as grey, alpha 1; fill = the
// source's (premultiplied) colour, alpha 1. The output has the source's
// size and format (BGRA8 or RGBA16F) and comes from a pool per size and
// format; at most 16 pools are kept, and the least recently used one is
// dropped (with its idle buffers) when a seventeenth is needed.
//
// Every pass checks its GL errors and the framebuffer's status: a pass that
// fails completes with nothing, never with a buffer of undefined contents.
// Where the pass cannot run at all (no GPU, no program, an empty or
// oversized source, no buffer) it completes at once, on the caller's
// thread, with nothing. process() instead hands back the source, so the
// caller sends the unsplit picture.
//
// Threads: any, several at once. Completions of passes that ran come on the
// GPU thread and must only hand the result on (never wait there). The pool
// table's lock is its only lock; it is never held while the GPU works.

#include "compositor/PixelBufferPoolTable.h"
#include "media/PixelFormat.h"

#include <QString>

#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>

namespace tv::media {
class PixelBuffer;
class PixelBufferPool;
class TextureCache;
}  // namespace tv::media

namespace tv::platform {
class GpuCommandQueue;
class GpuDevice;
struct GpuContext;
}  // namespace tv::platform

namespace tv::devices {

// What a splitter is built with; the defaults are the program's.
struct KeyFillOptions {
    QString keyProgram = QStringLiteral("extractAlphaKeyMatte");
    QString fillProgram = QStringLiteral("extractFillColor");
    // Runs inside each pass after its draw, before the GL error check
    // (tests leave a GL error behind with it).
    std::function<void(platform::GpuContext&)> afterDraw;
};

class KeyFillProcessor {
public:
    enum class Split { key, fill };

    // Fragment programs (src/shaders/), each paired with kVertexProgram.
    static constexpr char kKeyProgram[] = "extractAlphaKeyMatte";
    static constexpr char kFillProgram[] = "extractFillColor";
    static constexpr char kVertexProgram[] = "fullscreenVertex";
    // Pools kept at once, and buffers each pool keeps at least.
    static constexpr std::int64_t kMaxPoolCapacity = 16;
    static constexpr int kMinimumPoolBuffers = 4;
    // Passes between two flushes of the texture cache.
    static constexpr std::int64_t kPassesPerTextureFlush = 30;

    // The split buffer, or nullptr for nothing.
    using Completion = std::function<void(std::shared_ptr<media::PixelBuffer>)>;

    using Options = KeyFillOptions;

    // The process's splitter on the frame bus's device.
    [[nodiscard]] static KeyFillProcessor& shared();

    // The split for an output's signal-type text: "key" and "fill"; none
    // for "color", an absent value or any other text.
    [[nodiscard]] static std::optional<Split> splitFor(const std::optional<QString>& signalType);

    // A splitter on `device` (none: every split cannot run). The programs
    // are compiled by the first pass.
    explicit KeyFillProcessor(std::shared_ptr<platform::GpuDevice> device, Options options = {});
    ~KeyFillProcessor();
    KeyFillProcessor(const KeyFillProcessor&) = delete;
    KeyFillProcessor& operator=(const KeyFillProcessor&) = delete;

    void extractKey(std::shared_ptr<media::PixelBuffer> source, Completion completion);
    void extractFill(std::shared_ptr<media::PixelBuffer> source, Completion completion);
    void extract(Split split, std::shared_ptr<media::PixelBuffer> source, Completion completion);
    // The split named by the signal-type text; the source itself (at once)
    // when there is none to make, and when the pass cannot run or fails.
    void process(std::shared_ptr<media::PixelBuffer> source, const std::optional<QString>& signalType,
                 Completion completion);

    // The same passes, waiting for the GPU; nullptr where the asynchronous
    // form completes with nothing. Never on the GPU thread (nullptr there).
    [[nodiscard]] std::shared_ptr<media::PixelBuffer> extractBlocking(Split split,
                                                                      std::shared_ptr<media::PixelBuffer> source);

    // The output pool of a size and format, made on a miss; nullptr when no
    // pool can be made for it.
    [[nodiscard]] std::shared_ptr<media::PixelBufferPool> bufferPool(int width, int height, media::PixelFormat format);
    [[nodiscard]] std::size_t poolCount() const { return pools_.size(); }

private:
    struct GpuState;

    // A buffer from the pool, else a new one; nullptr when neither can be had.
    [[nodiscard]] std::shared_ptr<media::PixelBuffer> makeOutputBuffer(int width, int height,
                                                                       media::PixelFormat format);
    [[nodiscard]] bool countPass();

    std::shared_ptr<platform::GpuDevice> device_;
    std::shared_ptr<platform::GpuCommandQueue> queue_;
    std::shared_ptr<media::TextureCache> textures_;
    std::shared_ptr<GpuState> gpu_;
    int maximumSide_ = 0;
    compositor::PixelBufferPoolTable pools_{kMaxPoolCapacity};
    std::atomic<std::int64_t> passesSinceFlush_{0};
};

}  // namespace tv::devices
