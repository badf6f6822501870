#pragma once
// Free holes inside malloc's arenas, as small blocks of many lifetimes leave
// them: 48 KiB blocks (a demuxer's or an audio path's), each followed by a small block
// that stays, every page written, then the large ones freed. The holes are
// free but stay resident until the allocator gives their pages back.
// Whether they do is read from the holes' own pages (mincore), not from the
// process's resident size, which other threads move meanwhile.
// Main thread.

#include <sys/mman.h>
#include <unistd.h>

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <fstream>
#include <utility>
#include <vector>

namespace tv::test {

[[nodiscard]] inline std::int64_t residentBytes()
{
    std::ifstream statm("/proc/self/statm");
    std::int64_t pages = 0;
    std::int64_t resident = 0;
    statm >> pages >> resident;
    return resident * sysconf(_SC_PAGESIZE);
}

class ArenaHoles {
public:
    static constexpr std::size_t kHoleBytes = 48 * 1024;  // below any mapping limit glibc starts with
    static constexpr int kHoles = 512;  // 24 MiB of holes
    static constexpr std::int64_t kTotalBytes = static_cast<std::int64_t>(kHoleBytes) * kHoles;

    ArenaHoles()
    {
        std::vector<char*> large;
        for (int i = 0; i < kHoles; ++i) {
            auto* block = static_cast<char*>(std::malloc(kHoleBytes));
            for (std::size_t at = 0; at < kHoleBytes; at += 4096)
                block[at] = 1;
            large.push_back(block);
            kept_.push_back(std::malloc(64));
        }
        const auto page = static_cast<std::uintptr_t>(sysconf(_SC_PAGESIZE));
        for (char* block : large) {
            // The whole pages of the block, past the free list's links the
            // allocator writes at the start of a free block.
            const auto start = reinterpret_cast<std::uintptr_t>(block);
            const std::uintptr_t first = (start + kFreeBlockLinkBytes + page - 1) / page * page;
            const std::uintptr_t end = (start + kHoleBytes) / page * page;
            if (first < end)
                pages_.emplace_back(first, end);
            std::free(block);
        }
    }
    ~ArenaHoles()
    {
        for (void* block : kept_)
            std::free(block);
    }
    ArenaHoles(const ArenaHoles&) = delete;
    ArenaHoles& operator=(const ArenaHoles&) = delete;

    // Bytes of the holes' whole pages now resident. A page no longer mapped
    // counts as given back.
    [[nodiscard]] std::int64_t residentBytes() const
    {
        const auto page = static_cast<std::uintptr_t>(sysconf(_SC_PAGESIZE));
        std::int64_t resident = 0;
        std::vector<unsigned char> states;
        for (const auto& [first, end] : pages_) {
            states.assign((end - first) / page, 0);
            if (mincore(reinterpret_cast<void*>(first), end - first, states.data()) != 0)
                continue;
            for (unsigned char state : states)
                resident += (state & 1) != 0 ? static_cast<std::int64_t>(page) : 0;
        }
        return resident;
    }
    // Bytes of the holes' whole pages, resident or not.
    [[nodiscard]] std::int64_t pageBytes() const
    {
        std::int64_t bytes = 0;
        for (const auto& [first, end] : pages_)
            bytes += static_cast<std::int64_t>(end - first);
        return bytes;
    }

private:
    // What a free block of this size starts with: the chunk's links into its
    // bin and its size-sorted list.
    static constexpr std::uintptr_t kFreeBlockLinkBytes = 64;

    std::vector<void*> kept_;
    std::vector<std::pair<std::uintptr_t, std::uintptr_t>> pages_;
};

}  // namespace tv::test
