#pragma once
// The state of a fake NDI runtime (a shared library built from
// FakeNDIRuntime.cpp with the program's own declarations). Tests open the
// same library the code under test opened and reach this state through
// fakeNDIRuntimeState(): what to do (script) and what was called (record).
// Every field is guarded by `mutex`; the runtime's functions take it too.

#include "devices/ndi/NDIRuntimeTypes.h"

#include <condition_variable>
#include <cstdint>
#include <deque>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace tv::test {

struct FakeNDISentVideo {
    void* sender = nullptr;
    bool async = false;
    devices::NDIVideoFrameV2 frame;  // as passed; `data` is not to be read later
    std::vector<std::uint8_t> firstBytes;  // up to kFirstBytes of the frame's data
    std::vector<std::uint8_t> bytes;       // stride × yres bytes when recordFrameBytes
};

struct FakeNDISentAudio {
    void* sender = nullptr;
    int sampleRate = 0;
    int channelCount = 0;
    int sampleCount = 0;
    std::int64_t timecode = 0;
    std::vector<float> samples;  // channelCount × sampleCount interleaved samples
};

struct FakeNDISenderCreated {
    std::string name;
    bool groupsNull = true;
    bool clockVideo = false;
    bool clockAudio = false;
};

// One scripted answer of recv_capture_v2.
struct FakeNDICapture {
    std::int32_t type = static_cast<std::int32_t>(devices::NDIFrameType::none);
    std::int32_t xres = 0;
    std::int32_t yres = 0;
    std::uint32_t fourCC = static_cast<std::uint32_t>(devices::NDIFourCC::BGRA);
    std::int32_t lineStride = 0;
    std::vector<std::uint8_t> bytes;  // the frame's data; empty: a null data pointer
    // When set, handed out in place of `bytes` without a copy (benchmarks:
    // the runtime's own cost stays out of the figure); kept alive until the
    // frame is freed.
    std::shared_ptr<const std::vector<std::uint8_t>> lentBytes;
};

struct FakeNDISource {
    std::string name;
    std::string url;
};

struct FakeNDIRuntimeState {
    static constexpr std::size_t kFirstBytes = 16;

    std::mutex mutex;
    // ---- script ----
    bool initializeSucceeds = true;
    bool sendCreateSucceeds = true;
    bool recordFrameBytes = false;
    // Off: the sends are only counted (benchmarks: no allocation, no copy).
    bool recordSends = true;
    std::vector<FakeNDISource> sources;
    std::deque<FakeNDICapture> captures;  // empty: every capture times out (type none)
    bool receiverCreateSucceeds = true;
    bool finderCreateSucceeds = true;
    // As the runtime's: the finder's wait returns once the source list
    // changes (tests change `sources`, then notify sourcesChanged) or its
    // time-out has passed. Off: it returns at once.
    bool finderWaits = false;
    // Replaces the caller's time-out (milliseconds; 0: the caller's), so that
    // a test's search does not end before the test makes its source appear.
    std::uint32_t finderWaitLimitMs = 0;

    // ---- record ----
    std::vector<std::string> calls;  // function names in call order
    int initializeCalls = 0;
    int destroyCalls = 0;
    std::vector<FakeNDISenderCreated> sendersCreated;
    std::vector<void*> sendersDestroyed;
    std::vector<FakeNDISentVideo> videoSent;
    std::vector<FakeNDISentAudio> audioSent;
    long long videoSendCount = 0;
    long long audioSendCount = 0;
    std::vector<std::string> receiverNames;
    std::vector<std::string> receiverSources;
    int receiversDestroyed = 0;
    int framesFreed = 0;
    int capturesCalled = 0;
    int findersWaiting = 0;  // inside a waiting NDIlib_find_wait_for_sources now
    std::vector<std::thread::id> finderWaitThreads;  // of every NDIlib_find_wait_for_sources
    // Frames handed out from lentBytes and not yet freed, by data pointer.
    std::multimap<const std::uint8_t*, std::shared_ptr<const std::vector<std::uint8_t>>> lent;
    std::uintptr_t nextHandle = 0x1000;
    // Wakes waiting finders: notify after changing `sources` (under `mutex`).
    std::condition_variable sourcesChanged;

    // Back to the start: no script, nothing recorded.
    void reset()
    {
        const std::lock_guard guard(mutex);
        initializeSucceeds = sendCreateSucceeds = receiverCreateSucceeds = finderCreateSucceeds = true;
        finderWaits = false;
        finderWaitLimitMs = 0;
        recordFrameBytes = false;
        recordSends = true;
        videoSendCount = audioSendCount = 0;
        sources.clear();
        captures.clear();
        calls.clear();
        initializeCalls = destroyCalls = 0;
        sendersCreated.clear();
        sendersDestroyed.clear();
        videoSent.clear();
        audioSent.clear();
        receiverNames.clear();
        receiverSources.clear();
        receiversDestroyed = framesFreed = capturesCalled = findersWaiting = 0;
        lent.clear();
        finderWaitThreads.clear();
    }
};

// The symbol every fake runtime exports besides the runtime's functions.
inline constexpr char kFakeNDIStateSymbol[] = "fakeNDIRuntimeState";
using FakeNDIStateFn = FakeNDIRuntimeState* (*)();

}  // namespace tv::test
