#pragma once
// How the process's allocator (glibc malloc) keeps memory, set once when the
// application starts, before its decoder, renderer and audio threads exist.
//
// Left to itself glibc maps a large block (128 KiB and up) on its own and
// returns it to the system when it is freed, but the first time such a block
// is freed it raises that limit to the block's size (up to 32 MiB), for good.
// From then on every decoded frame of FFmpeg's frame pools and every texture
// the software renderer stores came out of the arena of the thread that made
// it, and what was freed stayed resident there: a looping show grew by
// 30-150 MB a minute over dozens of arenas while the memory in use stayed
// level. A fixed limit keeps such blocks mapped, so they go back to the
// system when they are freed, and a cap on the arenas bounds what small
// blocks leave behind in them.
//
// Any thread; process-wide.

#include <cstddef>

namespace tv::platform {

struct ProcessAllocatorSettings {
    // Blocks of at least this size are mapped on their own and unmapped
    // when freed: frames, planes, textures, and the 64 KiB buffers that
    // demuxers and audio paths make dozens of times a second.
    static constexpr std::size_t kMappedBlockMinimumBytes = 64 * 1024;  // bytes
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
