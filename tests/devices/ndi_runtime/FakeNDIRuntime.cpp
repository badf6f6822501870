// A fake NDI runtime: the runtime's entry points, by their symbol names,
// recording every call into FakeNDIRuntimeState and answering as scripted.
// Built several times with these switches to make the variants:
//   FAKE_NDI_WITHOUT_SEND_VIDEO  no NDIlib_send_send_video_v2 (incompatible)
//   FAKE_NDI_REQUIRED_ONLY       no async video, audio or NDIlib_destroy
//   FAKE_NDI_WITHOUT_VERSION     no NDIlib_version

#include "FakeNDIRuntime.h"

#include <algorithm>
#include <chrono>
#include <cstring>
#include <thread>

using tv::devices::NDIFinderSettings;
using tv::devices::NDIReceiverSettingsV3;
using tv::devices::NDISenderSettings;
using tv::devices::NDISource;
using tv::devices::NDIVideoFrameV2;
using tv::test::FakeNDIRuntimeState;

namespace {

// A function-local static gives one state object per loaded copy of the library. It is built on
// first use, and C++ makes that first build thread-safe. Every entry point and the exported
// accessor reach the same object through it.
FakeNDIRuntimeState& state()
{
    static FakeNDIRuntimeState instance;
    return instance;
}

// Handles are increasing integers cast to pointers. Each successful create gets a new non-null
// value, and the fake never dereferences any of them. Callers must already hold s.mutex, because
// nextHandle is changed here.
void* newHandle(FakeNDIRuntimeState& s) { return reinterpret_cast<void*>(s.nextHandle++); }

// Sync and async video sends both come here, and `async` chooses the recorded name. The count goes
// up on every call, even when recordSends is off. Recording copies the frame struct and its
// leading bytes, and copies the whole buffer only when recordFrameBytes is set.
void recordVideo(void* sender, const NDIVideoFrameV2* frame, bool async)
{
    FakeNDIRuntimeState& s = state();
    const std::lock_guard guard(s.mutex);
    ++s.videoSendCount;
    if (!s.recordSends)
        return;
    s.calls.emplace_back(async ? "NDIlib_send_send_video_async_v2" : "NDIlib_send_send_video_v2");
    tv::test::FakeNDISentVideo sent;
    sent.sender = sender;
    sent.async = async;
    if (frame) {
        sent.frame = *frame;
        // The length is computed in size_t, so a 1920-wide BGRA frame (stride 7680) × 1080 lines
        // gives 8294400 without int overflow. A null data pointer, or a stride or height that is
        // not positive, gives 0, which leaves both byte vectors empty.
        const std::size_t length =
            frame->data && frame->lineStrideInBytes > 0 && frame->yres > 0
                ? static_cast<std::size_t>(frame->lineStrideInBytes) * static_cast<std::size_t>(frame->yres)
                : 0;
        // For example, stride 16 × 2 lines gives 32 bytes, clipped to 16. Stride 4 × 2 lines gives
        // 8 bytes, all of them kept.
        const std::size_t first = std::min(length, FakeNDIRuntimeState::kFirstBytes);
        sent.firstBytes.assign(frame->data, frame->data + first);
        if (s.recordFrameBytes)
            sent.bytes.assign(frame->data, frame->data + length);
    }
    s.videoSent.push_back(std::move(sent));
}

}  // namespace

extern "C" {

// Returns the address of the shared static, which stays the same while the library is loaded.
__attribute__((visibility("default"))) FakeNDIRuntimeState* fakeNDIRuntimeState() { return &state(); }

// The call is recorded and counted whether or not the scripted result is success.
__attribute__((visibility("default"))) bool NDIlib_initialize()
{
    FakeNDIRuntimeState& s = state();
    const std::lock_guard guard(s.mutex);
    s.calls.emplace_back("NDIlib_initialize");
    ++s.initializeCalls;
    return s.initializeSucceeds;
}

#ifndef FAKE_NDI_REQUIRED_ONLY
// Only counts calls. It clears none of the recorded or scripted state.
__attribute__((visibility("default"))) void NDIlib_destroy()
{
    FakeNDIRuntimeState& s = state();
    const std::lock_guard guard(s.mutex);
    s.calls.emplace_back("NDIlib_destroy");
    ++s.destroyCalls;
}
#endif

#ifndef FAKE_NDI_WITHOUT_VERSION
__attribute__((visibility("default"))) const char* NDIlib_version() { return "fake 6.0"; }
#endif

// Settings are recorded even when creation is scripted to fail, so tests can check what was asked.
// A null settings pointer records a default entry: empty name, groupsNull true, both clocks false.
// A null name is stored as "".
__attribute__((visibility("default"))) void* NDIlib_send_create(const NDISenderSettings* settings)
{
    FakeNDIRuntimeState& s = state();
    const std::lock_guard guard(s.mutex);
    s.calls.emplace_back("NDIlib_send_create");
    tv::test::FakeNDISenderCreated created;
    if (settings) {
        created.name = settings->name ? settings->name : "";
        created.groupsNull = settings->groups == nullptr;
        created.clockVideo = settings->clockVideo;
        created.clockAudio = settings->clockAudio;
    }
    s.sendersCreated.push_back(created);
    return s.sendCreateSucceeds ? newHandle(s) : nullptr;
}

// Any handle is recorded as passed, including null or one never handed out.
__attribute__((visibility("default"))) void NDIlib_send_destroy(void* sender)
{
    FakeNDIRuntimeState& s = state();
    const std::lock_guard guard(s.mutex);
    s.calls.emplace_back("NDIlib_send_destroy");
    s.sendersDestroyed.push_back(sender);
}

#ifndef FAKE_NDI_WITHOUT_SEND_VIDEO
// Builds with FAKE_NDI_WITHOUT_SEND_VIDEO leave this symbol out entirely.
__attribute__((visibility("default"))) void NDIlib_send_send_video_v2(void* sender, const NDIVideoFrameV2* frame)
{
    recordVideo(sender, frame, false);
}
#endif

#ifndef FAKE_NDI_REQUIRED_ONLY
__attribute__((visibility("default"))) void NDIlib_send_send_video_async_v2(void* sender,
                                                                            const NDIVideoFrameV2* frame)
{
    recordVideo(sender, frame, true);
}

// The four counts and the timecode are recorded as given. Samples are copied as channels × samples
// floats, so 2 channels × 480 samples gives 960 values.
__attribute__((visibility("default"))) void
NDIlib_util_send_send_audio_interleaved_32f(void* sender, const tv::devices::NDIAudioFrameInterleaved32f* frame)
{
    FakeNDIRuntimeState& s = state();
    const std::lock_guard guard(s.mutex);
    ++s.audioSendCount;
    if (!s.recordSends)
        return;
    s.calls.emplace_back("NDIlib_util_send_send_audio_interleaved_32f");
    tv::test::FakeNDISentAudio sent;
    sent.sender = sender;
    sent.sampleRate = frame->sampleRate;
    sent.channelCount = frame->channelCount;
    sent.sampleCount = frame->sampleCount;
    sent.timecode = frame->timecode;
    // If the data is null, or the channel or sample count is not positive, the sample vector stays
    // empty while the counts are still recorded.
    if (frame->data && frame->channelCount > 0 && frame->sampleCount > 0)
        sent.samples.assign(frame->data, frame->data + static_cast<std::size_t>(frame->channelCount) *
                                                           static_cast<std::size_t>(frame->sampleCount));
    s.audioSent.push_back(std::move(sent));
}
#endif

// ---- finding and receiving ----

__attribute__((visibility("default"))) void* NDIlib_find_create_v2(const NDIFinderSettings*)
{
    // The settings are ignored. Only the call and the scripted outcome matter.
    FakeNDIRuntimeState& s = state();
    const std::lock_guard guard(s.mutex);
    s.calls.emplace_back("NDIlib_find_create_v2");
    return s.finderCreateSucceeds ? newHandle(s) : nullptr;
}

// The handle is ignored, and no count is kept; only the name is recorded.
__attribute__((visibility("default"))) void NDIlib_find_destroy(void*)
{
    FakeNDIRuntimeState& s = state();
    const std::lock_guard guard(s.mutex);
    s.calls.emplace_back("NDIlib_find_destroy");
}

__attribute__((visibility("default"))) bool NDIlib_find_wait_for_sources(void*, std::uint32_t timeoutMs)
{
    FakeNDIRuntimeState& s = state();
    std::unique_lock guard(s.mutex);
    s.calls.emplace_back("NDIlib_find_wait_for_sources");
    // The thread id is recorded before any wait, so tests can check which thread ran the search.
    s.finderWaitThreads.push_back(std::this_thread::get_id());
    if (s.finderWaits) {
        // The predicate compares the list's size with this snapshot. Replacing a source without
        // changing the count, or a notify with no change, does not end the wait.
        const std::size_t listed = s.sources.size();
        // Raising findersWaiting and notifying lets a test wait on sourcesChanged until a finder
        // is inside the wait, and only then add its source.
        ++s.findersWaiting;
        s.sourcesChanged.notify_all();
        // For example, finderWaitLimitMs 5000 with a caller's 100 ms waits up to 5000 ms. A limit
        // of 0 keeps the caller's 100 ms.
        const std::uint32_t limit = s.finderWaitLimitMs != 0 ? s.finderWaitLimitMs : timeoutMs;
        s.sourcesChanged.wait_for(guard, std::chrono::milliseconds(limit),
                                  [&s, listed] { return s.sources.size() != listed; });
        // The second notify wakes tests that are waiting for findersWaiting to drop back.
        --s.findersWaiting;
        s.sourcesChanged.notify_all();
    }
    // The result says whether any source is listed, not whether the list changed. A time-out with
    // one source already present still returns true.
    return !s.sources.empty();
}

__attribute__((visibility("default"))) const NDISource* NDIlib_find_get_current_sources(void*, std::uint32_t* count)
{
    // The list stays valid until the next call, as the runtime's does.
    static std::vector<NDISource> listed;
    FakeNDIRuntimeState& s = state();
    const std::lock_guard guard(s.mutex);
    s.calls.emplace_back("NDIlib_find_get_current_sources");
    // Clearing the static list is what ends the previous call's pointers. The name and url
    // pointers also borrow from strings in s.sources, so they depend on that vector staying
    // unchanged.
    listed.clear();
    for (const tv::test::FakeNDISource& source : s.sources)
        listed.push_back(NDISource{source.name.c_str(), source.url.c_str()});
    if (count)
        *count = static_cast<std::uint32_t>(listed.size());
    // An empty list returns null with a count of 0.
    return listed.empty() ? nullptr : listed.data();
}

__attribute__((visibility("default"))) void* NDIlib_recv_create_v3(const NDIReceiverSettingsV3* settings)
{
    FakeNDIRuntimeState& s = state();
    const std::lock_guard guard(s.mutex);
    s.calls.emplace_back("NDIlib_recv_create_v3");
    // receiverNames and receiverSources each get one entry per call, even when creation fails.
    // Index i in both therefore belongs to the i-th create. Null settings or null strings record
    // "".
    s.receiverNames.emplace_back(settings && settings->receiverName ? settings->receiverName : "");
    s.receiverSources.emplace_back(settings && settings->source.name ? settings->source.name : "");
    return s.receiverCreateSucceeds ? newHandle(s) : nullptr;
}

__attribute__((visibility("default"))) void NDIlib_recv_destroy(void*)
{
    FakeNDIRuntimeState& s = state();
    const std::lock_guard guard(s.mutex);
    s.calls.emplace_back("NDIlib_recv_destroy");
    ++s.receiversDestroyed;
}

// Hands out the next scripted frame; the frame's bytes live in `held` until
// it is freed.
__attribute__((visibility("default"))) std::int32_t NDIlib_recv_capture_v2(void*, NDIVideoFrameV2* video, void*, void*,
                                                                          std::uint32_t)
{
    FakeNDIRuntimeState& s = state();
    std::unique_lock guard(s.mutex);
    // The counter goes up before the queue is checked, so time-outs are counted too.
    ++s.capturesCalled;
    if (s.captures.empty()) {
        // A short wait in place of the timeout, so an idle loop does not spin.
        guard.unlock();
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
        return static_cast<std::int32_t>(tv::devices::NDIFrameType::none);
    }
    // Scripted captures are taken in order under the lock, and each one is handed out only once.
    tv::test::FakeNDICapture next = std::move(s.captures.front());
    s.captures.pop_front();
    // Only a video-type capture with a non-null frame pointer fills the frame. Any other type
    // returns its type and writes nothing.
    if (next.type == static_cast<std::int32_t>(tv::devices::NDIFrameType::video) && video) {
        std::uint8_t* bytes = nullptr;
        // A lent buffer is handed out by pointer. Its shared_ptr is stored in `lent` under that
        // pointer. It is a multimap because the same buffer may be out in several frames at once,
        // each entry holding one reference.
        if (next.lentBytes && !next.lentBytes->empty()) {
            bytes = const_cast<std::uint8_t*>(next.lentBytes->data());
            s.lent.emplace(bytes, next.lentBytes);
        } else if (!next.bytes.empty()) {
            // Copied bytes go into a new[] array, which NDIlib_recv_free_video_v2 releases. Empty
            // bytes with no lent buffer leave data null.
            bytes = new std::uint8_t[next.bytes.size()];
            std::memcpy(bytes, next.bytes.data(), next.bytes.size());
        }
        // Only these five fields are written. The rest of *video keeps whatever the caller had
        // there.
        video->xres = next.xres;
        video->yres = next.yres;
        video->fourCC = next.fourCC;
        video->lineStrideInBytes = next.lineStride;
        video->data = bytes;
    }
    return next.type;
}

__attribute__((visibility("default"))) void NDIlib_recv_free_video_v2(void*, const NDIVideoFrameV2* video)
{
    FakeNDIRuntimeState& s = state();
    const std::lock_guard guard(s.mutex);
    // Every call is counted, including one with a null frame.
    ++s.framesFreed;
    if (!video)
        return;
    // A lent pointer drops exactly one of its entries, and with it one reference. Any other
    // pointer came from new[] and is deleted. delete[] on a null data pointer does nothing.
    if (const auto found = s.lent.find(video->data); found != s.lent.end())
        s.lent.erase(found);
    else
        delete[] video->data;
}

}  // extern "C"
