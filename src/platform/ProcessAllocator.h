#pragma once
// How the process's allocator (glibc malloc) keeps memory, set once when the
// application starts, before its decoder, renderer and audio threads exist.
//
// Left to itself glibc maps a large block (128 KiB and up) on its own and
// returns it to the system when it is freed, but the first time such a block
// is freed it raises that limit to the block's size, for good, and it makes
// up to eight arenas per core. From then on every decoded frame of FFmpeg's
// frame pools and every texture the software renderer stores came out of
// the arena of the thread that made it, spread over 64 arenas, and what was
// freed stayed resident there: a looping show grew by 30-150 MB a minute
// while the memory in use stayed level.
//
// Large blocks are mapped on their own from a fixed limit, glibc's starting
// one, which no longer follows the blocks freed: a frame or a texture goes
// back to the system when it is freed, and the arenas keep only small
// blocks (the software renderer's 64 KiB scene blocks among them, made and
// freed every frame). The arenas are capped so that the free space left
// behind stays in a few of them; MemoryTrimmer gives their free pages back.
// With the limit at glibc's largest (32 MiB) instead, the frames stayed in
// the arenas, where the holes they left were given back but their address
// space was not: the arenas took 35 MB more of it every minute of a show.
//
// Any thread; process-wide.

#include <cstddef>

namespace tv::platform {

struct ProcessAllocatorSettings {
    // Blocks of at least this size are mapped on their own: glibc's starting
    // limit, above the software renderer's 64 KiB scene blocks; fixed, so
    // that it no longer follows the blocks freed.
    static constexpr std::size_t kMappedBlockMinimumBytes = 128 * 1024;  // bytes
    // Arenas for the whole process: one per core of an 8-core machine, so
    // that threads rarely wait for an arena, and so that the free space left
    // behind in them stays bounded (glibc's own cap is eight per core).
    static constexpr int kMaximumArenas = 8;
};

// Applies ProcessAllocatorSettings; false when the allocator refused one
// (it is not glibc's). Calling it again changes nothing. The mapping limit
// holds from the call on; the arena cap only where the process has not yet
// had more than eight arenas (glibc fixes its cap then), so main() calls it
// before anything else.
[[nodiscard]] bool configureProcessAllocator();

}  // namespace tv::platform
