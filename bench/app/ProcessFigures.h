#pragma once
// What a long run watches of its own process: resident memory, threads,
// file descriptors and what glibc's allocator holds (its arenas, the bytes
// they took from the system, how much of that is in use and how much lies
// free inside them, and the blocks it mapped on their own). Any thread; each
// read costs a walk of /proc and one malloc_info call (which locks every
// arena briefly).

#include <cstdint>
#include <string>

namespace tv::bench {

struct ProcessFigures {
    std::int64_t residentKiB = 0;
    int threads = 0;
    int fileDescriptors = 0;
    int mallocArenas = 0;              // the main arena included
    std::int64_t arenaBytes = 0;       // taken from the system by the arenas
    std::int64_t arenaFreeBytes = 0;   // free chunks inside the arenas
    std::int64_t inUseBytes = 0;       // handed out from the arenas
    std::int64_t mappedBytes = 0;      // blocks the allocator mapped on their own
};

[[nodiscard]] ProcessFigures readProcessFigures();
// The resident size alone (one read of /proc/self/statm).
[[nodiscard]] std::int64_t readResidentKiB();

// Resident memory by the kind of mapping that holds it (/proc/self/smaps).
struct ResidentByKind {
    std::int64_t filesKiB = 0;      // the program, libraries, fonts, data files
    std::int64_t mainHeapKiB = 0;   // the main arena
    std::int64_t jackKiB = 0;       // the JACK server's segments (its engine and port tables), shared with it
    std::int64_t sharedKiB = 0;     // other shared memory (X images, PipeWire buffers)
    std::int64_t anonymousKiB = 0;  // the other arenas, mapped blocks, stacks, the GL driver's own
};

[[nodiscard]] ResidentByKind readResidentByKind();

// "1/2/3": the three load averages of the machine.
[[nodiscard]] std::string loadAverage();

}  // namespace tv::bench
