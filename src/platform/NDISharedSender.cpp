#include "platform/NDISharedSender.h"

#include <atomic>

namespace tv::platform {

namespace {

// Atomics so that ndiSharedSender() may look without the lock; every
// change and every send happens under ndiSenderLock(), so a send never sees
// a half-made pair.
std::atomic<void*> sharedSender{nullptr};
std::atomic<NDISendAudioInterleaved32f> sharedSendAudio{nullptr};

}  // namespace

std::recursive_mutex& ndiSenderLock()
{
    static std::recursive_mutex lock;
    return lock;
}

void publishNDISharedSender(void* sender, NDISendAudioInterleaved32f sendAudio)
{
    const std::lock_guard guard(ndiSenderLock());
    sharedSendAudio.store(sender ? sendAudio : nullptr, std::memory_order_release);
    sharedSender.store(sender, std::memory_order_release);
}

void withdrawNDISharedSender() { publishNDISharedSender(nullptr, nullptr); }

void* ndiSharedSender() { return sharedSender.load(std::memory_order_acquire); }

bool sendNDIAudioInterleaved32f(const NDIAudioFrameInterleaved32f& frame)
{
    if (frame.sampleCount <= 0 || frame.channelCount <= 0 || !frame.data)
        return false;
    const std::lock_guard guard(ndiSenderLock());
    void* const sender = sharedSender.load(std::memory_order_acquire);
    const NDISendAudioInterleaved32f send = sharedSendAudio.load(std::memory_order_acquire);
    if (!sender || !send)
        return false;
    send(sender, &frame);
    return true;
}

}  // namespace tv::platform
