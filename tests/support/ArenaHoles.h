#pragma once
// Free holes inside malloc's arenas, as small blocks of many lifetimes leave
// them: 48 KiB blocks (a demuxer's or an audio path's), each followed by a small block
// that stays, every page written, then the large ones freed. The holes are
// free but stay resident until the allocator gives their pages back.
// Main thread.

#include <unistd.h>

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <fstream>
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
        for (char* block : large)
            std::free(block);
    }
    ~ArenaHoles()
    {
        for (void* block : kept_)
            std::free(block);
    }
    ArenaHoles(const ArenaHoles&) = delete;
    ArenaHoles& operator=(const ArenaHoles&) = delete;

private:
    std::vector<void*> kept_;
};

}  // namespace tv::test
