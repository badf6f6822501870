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
// Large blocks stay in the arenas at a fixed limit (glibc's largest), where
// a freed frame is reused by the next one, and the arenas are capped so
// that the free space left behind stays in a few of them; MemoryTrimmer
// gives the free pages back. A low limit, which would unmap each freed
// frame at once, is not used: the software renderer's GPU thread then
// faulted within minutes on memory freed while a draw still read it.
//
// Any thread; process-wide.

#include <cstddef>

namespace tv::platform {

struct ProcessAllocatorSettings {
    // Blocks of at least this size are mapped on their own: glibc's largest
    // limit, so frames and textures come from the arenas; fixed, so that it
    // no longer follows the blocks freed.
    static constexpr std::size_t kMappedBlockMinimumBytes = 32 * 1024 * 1024;  // bytes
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
