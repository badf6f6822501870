#pragma once
// The process-wide NDI sender that audio sources mirror their output to.
// The NDI output publishes its sender handle here together with the
// runtime's interleaved-float audio send call; any audio source may then
// send blocks through it. The declarations of the runtime's audio frame and
// send call are our own, laid out as the runtime takes them.
//
// Threads: publish and withdraw from any non-real-time thread; they take
// ndiSenderLock(). ndiSharedSender() reads the handle without the lock
// and may be called anywhere, the real-time thread included.
// sendNDIAudioInterleaved32f() takes ndiSenderLock() around the send and
// calls the runtime: never from a real-time audio callback. Other threads
// hold that lock for long (a sender made or destroyed, a whole video frame
// sent), so audio sources send from threads of their own that may wait.

#include <cstdint>
#include <limits>
#include <mutex>

namespace tv::platform {

// An interleaved 32-bit float audio frame: `sampleCount` frames of
// `channelCount` samples each at `data`.
struct NDIAudioFrameInterleaved32f {
    int sampleRate = 0;  // hertz
    int channelCount = 0;
    int sampleCount = 0;  // per channel
    std::int64_t timecode = 0;  // 100 ns units; kNDITimecodeSynthesize lets the runtime make one
    float* data = nullptr;
};

inline constexpr std::int64_t kNDITimecodeSynthesize = std::numeric_limits<std::int64_t>::max();

// The runtime's NDIlib_util_send_send_audio_interleaved_32f.
using NDISendAudioInterleaved32f = void (*)(void* sender, const NDIAudioFrameInterleaved32f* frame);

// Guards the published sender and its send call. Recursive, so that the NDI
// output may publish or withdraw while it already holds it. Made on first use.
[[nodiscard]] std::recursive_mutex& ndiSenderLock();

// Publishes `sender` (null withdraws it) with its audio send call.
void publishNDISharedSender(void* sender, NDISendAudioInterleaved32f sendAudio);
void withdrawNDISharedSender();

// The published sender handle, null while NDI output is off. Read without
// the lock: a hint for whether to prepare audio for NDI at all.
[[nodiscard]] void* ndiSharedSender();

// Sends `frame` through the published sender while holding ndiSenderLock().
// Returns false, sending nothing, when no sender or send call is published
// (any more) or the frame is empty.
bool sendNDIAudioInterleaved32f(const NDIAudioFrameInterleaved32f& frame);

}  // namespace tv::platform
