#pragma once
// What a show's decoders and renderers do to the allocator, without them:
// threads that each make frame-sized blocks (a decoder's frame pool, a
// software texture), write every page, free them and make them again, with
// a small block that outlives each round (a packet, a job) made in between,
// and what that leaves behind in malloc's arenas once every frame is freed.
// Main thread; the churning threads are joined before it returns.

#include <malloc.h>

#include <barrier>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string_view>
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

// The arenas malloc keeps, the main one included (counted in malloc_info's
// report, one <heap> element each).
inline int mallocArenaCount()
{
    char* text = nullptr;
    std::size_t size = 0;
    FILE* stream = open_memstream(&text, &size);
    if (stream == nullptr)
        return 0;
    malloc_info(0, stream);
    std::fclose(stream);
    int count = 0;
    const std::string_view xml(text, size);
    for (std::size_t at = xml.find("<heap nr="); at != std::string_view::npos; at = xml.find("<heap nr=", at + 1))
        ++count;
    std::free(text);
    return count;
}

// `threads` threads that each allocate a small block while all of them are
// alive, as a show's decoder, renderer and audio threads do; returns the
// arenas malloc keeps while they all hold their blocks.
inline int arenasForThreadsAtOnce(int threads)
{
    int arenas = 0;
    std::barrier allAllocated(threads, [&arenas]() noexcept { arenas = mallocArenaCount(); });
    // Kept outside the threads, so that no allocation is optimised away.
    std::vector<void*> blocks(static_cast<std::size_t>(threads), nullptr);
    std::vector<std::thread> workers;
    for (int t = 0; t < threads; ++t) {
        workers.emplace_back([&allAllocated, &block = blocks[static_cast<std::size_t>(t)]] {
            block = std::malloc(256);
            allAllocated.arrive_and_wait();
        });
    }
    for (std::thread& worker : workers)
        worker.join();
    for (void* block : blocks)
        std::free(block);
    return arenas;
}

}  // namespace tv::test
