#include "platform/ProcessAllocator.h"

#include <malloc.h>

namespace tv::platform {

bool configureProcessAllocator()
{
#if defined(__SANITIZE_ADDRESS__)
    // The sanitizer's allocator stands in for glibc's and keeps its memory
    // its own way: nothing to set.
    return true;
#else
    // A fixed mapping threshold also fixes the trim threshold (at 128 KiB):
    // both stop following the blocks freed.
    const bool mapped =
        mallopt(M_MMAP_THRESHOLD, static_cast<int>(ProcessAllocatorSettings::kMappedBlockMinimumBytes)) == 1;
    const bool arenas = mallopt(M_ARENA_MAX, ProcessAllocatorSettings::kMaximumArenas) == 1;
    return mapped && arenas;
#endif
}

}  // namespace tv::platform
