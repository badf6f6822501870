/*
 * The real-time thread fills pool blocks in write() and pushes each full one onto filledBlocks_,
 * signalling the tap thread; run() drains that ring, hands each block to the receiver of the
 * moment and pushes its index back onto freeBlocks_. Each block index sits in at most one place at
 * a time: the free ring, the block being filled, or the filled ring. The destructor sets stopping_
 * before it signals, so the woken thread leaves its loops and can be joined.
 */
#include "audio/MixerTap.h"

#include <pthread.h>

#include <algorithm>
#include <chrono>
#include <cstring>
#include <utility>

namespace tv::audio {

namespace {

// The OS name of the tap thread (15 characters at most).
constexpr char kThreadName[] = "mixerTap";
// How long the tap thread sleeps without a wake-up before it looks again.
constexpr std::chrono::milliseconds kIdleWait{100};

}  // namespace

MixerTap::MixerTap(int channelCount, double sampleRate, ReceiverSource receiverSource)
    : channelCount_(std::max(channelCount, 0))
    , sampleRate_(sampleRate)
    , receiverSource_(std::move(receiverSource))
    , blocks_(kBlockCount)
{
    // Every index starts in the free ring; samples is not resized after this, so the plane
    // pointers into it stay valid for the tap's life.
    for (int index = 0; index < kBlockCount; ++index) {
        Block& block = blocks_[size_t(index)];
        block.samples.assign(size_t(channelCount_) * kBlockFrames, 0.0F);
        for (int c = 0; c < channelCount_; ++c)
            block.planes.push_back(block.samples.data() + ptrdiff_t(c) * kBlockFrames);
        freeBlocks_.push(index);
    }
    // The thread starts last, so run() sees fully built members.
    thread_ = std::thread([this] { run(); });
}

MixerTap::~MixerTap()
{
    stopping_.store(true, std::memory_order_release);
    wakeup_.signal();
    thread_.join();
}

void MixerTap::write(const float* const* channels, int channelCount, int frameCount, std::int64_t sampleTime)
{
    int done = 0;
    while (done < frameCount) {
        // A block is taken only at a block boundary, so with an empty pool a whole 1024 frames are
        // skipped and later counted as one drop; the block's sampleTime is its first frame's, e.g.
        // sampleTime 5000 with 300 frames already done in this call gives 5300.
        if (filled_ == 0 && currentBlock_ < 0 && freeBlocks_.pop(currentBlock_))
            blocks_[size_t(currentBlock_)].sampleTime = sampleTime + done;
        // E.g. filled_ 1000 and 512 new frames: 24 finish this block, the other 488 go to the
        // next.
        const int count = std::min(frameCount - done, kBlockFrames - filled_);
        if (currentBlock_ >= 0) {
            Block& block = blocks_[size_t(currentBlock_)];
            for (int c = 0; c < channelCount_; ++c) {
                float* destination = block.samples.data() + ptrdiff_t(c) * kBlockFrames + filled_;
                if (c < channelCount)
                    std::memcpy(destination, channels[c] + done, sizeof(float) * size_t(count));
                else
                    std::memset(destination, 0, sizeof(float) * size_t(count));
            }
        }
        filled_ += count;
        done += count;
        if (filled_ == kBlockFrames) {
            if (currentBlock_ >= 0) {
                filledBlocks_.push(currentBlock_);  // cannot fail: the ring holds every block
                wakeup_.signal();
            } else {
                dropped_.fetch_add(1, std::memory_order_relaxed);
            }
            currentBlock_ = -1;
            filled_ = 0;
        }
    }
}

void MixerTap::run()
{
    pthread_setname_np(pthread_self(), kThreadName);
    while (!stopping_.load(std::memory_order_acquire)) {
        wakeup_.wait(kIdleWait);
        int index = -1;
        while (!stopping_.load(std::memory_order_acquire) && filledBlocks_.pop(index)) {
            const Block& block = blocks_[size_t(index)];
            // With no source or no receiver the block still goes back to the pool, undelivered.
            if (const std::shared_ptr<MixerTapReceiver> receiver = receiverSource_ ? receiverSource_() : nullptr) {
                receiver->sendAudio(MixerTapBlock{block.planes, kBlockFrames, sampleRate_},
                                    MixerTapTime{block.sampleTime, sampleRate_});
            }
            freeBlocks_.push(index);
        }
    }
}

}  // namespace tv::audio
