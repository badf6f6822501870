#pragma once
// What a show's decoders and renderers do to the allocator, without them:
// threads that each make frame-sized blocks (a decoder's frame pool, a
// software texture), write every page, free them and make them again, with
// a small block that outlives each round (a packet, a job) made in between,
// and what that leaves behind in malloc's arenas once every frame is freed.
// Main thread; the churning threads are joined before it returns.

#include <malloc.h>

#include <cstddef>
#include <cstdint>
#include <thread>
#include <vector>

namespace tv::test {

struct FrameChurn {
    int threads = 4;
    int rounds = 4;
    int blocksPerRound = 4;  // held at once by each thread, as a pool holds frames
    std::size_t keptBytes = 512;  // the small block each round leaves alive
    std::vector<std::size_t> sizes;  // bytes; cycled through block by block
};

struct ArenaGrowth {
    std::int64_t freeBytes = 0;    // free chunks kept inside the arenas
    std::int64_t systemBytes = 0;  // bytes the arenas took from the system
};

inline ArenaGrowth churnFrames(const FrameChurn& churn)
{
    constexpr std::size_t kPage = 4096;
    const struct mallinfo2 before = mallinfo2();
    std::vector<std::thread> workers;
    std::vector<std::vector<void*>> kept(static_cast<std::size_t>(churn.threads));
    for (int t = 0; t < churn.threads; ++t) {
        workers.emplace_back([&churn, t, &mine = kept[static_cast<std::size_t>(t)]] {
            std::vector<char*> held;
            for (int round = 0; round < churn.rounds; ++round) {
                for (int b = 0; b < churn.blocksPerRound; ++b) {
                    const std::size_t size = churn.sizes[static_cast<std::size_t>(t + round + b) % churn.sizes.size()];
                    auto* block = static_cast<char*>(std::malloc(size));
                    if (block == nullptr)
                        continue;
                    for (std::size_t at = 0; at < size; at += kPage)
                        block[at] = static_cast<char>(round);
                    held.push_back(block);
                }
                mine.push_back(std::malloc(churn.keptBytes));
                for (char* block : held)
                    std::free(block);
                held.clear();
            }
        });
    }
    for (std::thread& worker : workers)
        worker.join();
    const struct mallinfo2 after = mallinfo2();
    for (const std::vector<void*>& blocks : kept)
        for (void* block : blocks)
            std::free(block);
    return ArenaGrowth{static_cast<std::int64_t>(after.fordblks) - static_cast<std::int64_t>(before.fordblks),
                       static_cast<std::int64_t>(after.arena) - static_cast<std::int64_t>(before.arena)};
}

}  // namespace tv::test
