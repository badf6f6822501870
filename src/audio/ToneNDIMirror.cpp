#include "audio/ToneNDIMirror.h"

#include "platform/NDISharedSender.h"

#include <pthread.h>

#include <chrono>

namespace tv::audio {

namespace {

// The OS name of the mirror thread (15 characters at most).
constexpr char kThreadName[] = "toneNdiMirror";
// How long the mirror thread sleeps without a wake-up before it looks again.
constexpr std::chrono::milliseconds kIdleWait{100};

}  // namespace

ToneNDIMirror::ToneNDIMirror() : chunks_(kChunkCount)
{
    for (int index = 0; index < kChunkCount; ++index) {
        chunks_[size_t(index)].samples.assign(size_t(kChunkFrames) * kMaxChannels, 0.0F);
        freeChunks_.push(index);
    }
    thread_ = std::thread([this] { run(); });
}

ToneNDIMirror::~ToneNDIMirror()
{
    stopping_.store(true, std::memory_order_release);
    wakeup_.signal();
    thread_.join();
}

float* ToneNDIMirror::acquire()
{
    if (acquired_ < 0 && !freeChunks_.pop(acquired_)) {
        acquired_ = -1;
        dropped_.fetch_add(1, std::memory_order_relaxed);
        return nullptr;
    }
    return chunks_[size_t(acquired_)].samples.data();
}

void ToneNDIMirror::publish(int frames, int channelCount, int sampleRate)
{
    if (acquired_ < 0)
        return;
    Chunk& chunk = chunks_[size_t(acquired_)];
    chunk.frames = frames;
    chunk.channelCount = channelCount;
    chunk.sampleRate = sampleRate;
    writtenChunks_.push(acquired_);  // cannot fail: the ring holds every chunk
    acquired_ = -1;
    wakeup_.signal();
}

void ToneNDIMirror::run()
{
    pthread_setname_np(pthread_self(), kThreadName);
    while (!stopping_.load(std::memory_order_acquire)) {
        wakeup_.wait(kIdleWait);
        int index = -1;
        while (!stopping_.load(std::memory_order_acquire) && writtenChunks_.pop(index)) {
            send(chunks_[size_t(index)]);
            freeChunks_.push(index);
        }
    }
}

void ToneNDIMirror::send(const Chunk& chunk) const
{
    platform::NDIAudioFrameInterleaved32f frame;
    frame.sampleRate = chunk.sampleRate;
    frame.channelCount = chunk.channelCount;
    frame.sampleCount = chunk.frames;
    frame.timecode = platform::kNDITimecodeSynthesize;
    // The runtime only reads the samples.
    frame.data = const_cast<float*>(chunk.samples.data());
    // Withdrawn meanwhile: the send does nothing.
    (void)platform::sendNDIAudioInterleaved32f(frame);
}

}  // namespace tv::audio
