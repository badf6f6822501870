#pragma once
// Gives the pages that lie free inside malloc's arenas back to the system,
// once when it starts and then every interval, on a low-priority queue of
// its own ("com.tessaro.memoryTrim").
//
// Frames, textures and small blocks of many lifetimes (packets, jobs,
// strings, events) leave free space between the blocks still in use; glibc
// returns an arena's memory only from its top, so in a long show freed
// frames and holes stayed resident and the process grew with the memory in
// use level. A trim walks each arena in turn (holding that arena's lock
// while it does) and releases the whole free pages inside it; the address
// space stays, and a block made there later gets fresh zeroed pages.
//
// Threads: made and destroyed on one thread; processTrims() any thread.

#include <chrono>
#include <cstdint>
#include <memory>

namespace tv::platform {

class SerialQueue;

class MemoryTrimmer {
public:
    // Long enough that the walks cost nothing a show would notice, short
    // enough that what piles up between two stays a few MB.
    static constexpr std::chrono::milliseconds kDefaultInterval{30'000};

    explicit MemoryTrimmer(std::chrono::milliseconds interval = kDefaultInterval);
    // Waits for a trim under way.
    ~MemoryTrimmer();
    MemoryTrimmer(const MemoryTrimmer&) = delete;
    MemoryTrimmer& operator=(const MemoryTrimmer&) = delete;

    // Trims done in this process so far, by every trimmer.
    [[nodiscard]] static std::uint64_t processTrims();
    // One trim now, on the calling thread; true when pages were released.
    static bool trimNow();

private:
    std::unique_ptr<SerialQueue> queue_;
    int timer_ = 0;
};

}  // namespace tv::platform
