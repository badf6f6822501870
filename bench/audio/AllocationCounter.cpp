/*
 * Replaces the global operator new and delete so that each allocation made through new is counted,
 * and, while tracing is on, its call stack is recorded into a fixed buffer of traces.
 * startAllocationTrace creates that buffer once and restarts the slot counter.
 * printAllocationSites then stops tracing, groups identical stacks and sorts them by frequency. It
 * names their frames through dladdr and one addr2line run per object file, and prints the most
 * frequent stacks to stderr. Every delete form hands memory to free, which matches the malloc and
 * aligned_alloc used on the allocation side.
 */
#include "AllocationCounter.h"


#include <dlfcn.h>
#include <execinfo.h>

#include <algorithm>
#include <array>
#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <map>
#include <new>
#include <cstring>
#include <utility>
#include <vector>

namespace {

// Bumped by every replaced operator new before it allocates, so failed allocations count too;
// relaxed ordering suffices because only the total is read.
std::atomic<std::uint64_t> allocations{0};

// ---- call-stack trace ----
// Frames of the counter itself at the top of every recorded stack.
constexpr int kOwnFrames = 3;

// depth is what backtrace returned; frames past depth are unused.
struct Trace {
    int depth = 0;
    std::array<void*, tv::bench::kTraceDepth> frames{};
};

// Allocated once with malloc (not counted) before the first trace.
Trace* traces = nullptr;
std::atomic<std::size_t> traceCount{0};
std::atomic<bool> tracing{false};
// Per-thread guard: an allocation made while record is already running on this thread is neither
// traced nor allowed to recurse into record.
thread_local bool insideTrace = false;

void record()
{
    if (!tracing.load(std::memory_order_relaxed) || insideTrace)
        return;
    insideTrace = true;
    // fetch_add hands each caller its own slot across threads. Calls past kTraceCapacity still
    // advance the count but store nothing, so the count can exceed the capacity.
    const std::size_t slot = traceCount.fetch_add(1, std::memory_order_relaxed);
    if (slot < tv::bench::kTraceCapacity)
        traces[slot].depth = ::backtrace(traces[slot].frames.data(), static_cast<int>(tv::bench::kTraceDepth));
    insideTrace = false;
}

void* allocate(std::size_t size)
{
    allocations.fetch_add(1, std::memory_order_relaxed);
    record();
    // A zero size asks malloc for 1 byte so new(0) still returns a distinct non-null pointer.
    if (void* p = std::malloc(size == 0 ? 1 : size))
        return p;
    throw std::bad_alloc();
}

void* allocateAligned(std::size_t size, std::align_val_t alignment)
{
    allocations.fetch_add(1, std::memory_order_relaxed);
    record();
    const auto align = static_cast<std::size_t>(alignment);
    // aligned_alloc wants a size that is a multiple of the alignment: size 100 at alignment 64
    // gives (100+63)/64*64 = 128. A size of 0 rounds to 0 and is replaced by one alignment unit.
    const std::size_t rounded = (size + align - 1) / align * align;
    if (void* p = std::aligned_alloc(align, rounded == 0 ? align : rounded))
        return p;
    throw std::bad_alloc();
}

void* allocateNoThrow(std::size_t size) noexcept
{
    allocations.fetch_add(1, std::memory_order_relaxed);
    record();
    // The nothrow forms report failure as null instead of throwing.
    return std::malloc(size == 0 ? 1 : size);
}

// "function  file:line" for each return address (one addr2line run per
// object file).
using SiteName = std::array<char, 320>;

// Every address first gets its hex text, which it keeps if dladdr or addr2line cannot name it.
// Addresses are grouped per object file with offsets from its load base, because addr2line
// resolves offsets within a single file.
std::map<void*, SiteName> symbolise(const std::vector<void*>& addresses)
{
    std::map<const char*, std::vector<std::pair<void*, std::uintptr_t>>> byObject;
    std::map<void*, SiteName> names;
    for (void* address : addresses) {
        Dl_info info{};
        SiteName& name = names[address];
        std::snprintf(name.data(), name.size(), "%p", address);
        if (::dladdr(address, &info) == 0 || info.dli_fname == nullptr)
            continue;
        // The call instruction, not the one after it.
        const auto offset = reinterpret_cast<std::uintptr_t>(address) - 1 -
                            reinterpret_cast<std::uintptr_t>(info.dli_fbase);
        byObject[info.dli_fname].emplace_back(address, offset);
    }
    // The list is rewritten for each object before its addr2line runs. addr2line answers with two
    // lines per offset, function then file:line, in the order the offsets were written.
    const char* const list = "/tmp/tv-allocation-sites.txt";
    for (const auto& [object, entries] : byObject) {
        if (std::FILE* out = std::fopen(list, "w")) {
            for (const auto& entry : entries)
                std::fprintf(out, "0x%zx\n", static_cast<std::size_t>(entry.second));
            std::fclose(out);
        }
        std::array<char, 8192> command{};
        std::snprintf(command.data(), command.size(), "addr2line -C -f -e '%s' < %s", object, list);
        std::FILE* in = ::popen(command.data(), "r");
        for (const auto& entry : entries) {
            std::array<char, 4096> function{};
            std::array<char, 4096> place{};
            // Stops at the first missing answer; the remaining entries keep their hex text.
            if (!in || !std::fgets(function.data(), int(function.size()), in) ||
                !std::fgets(place.data(), int(place.size()), in))
                break;
            function[std::strcspn(function.data(), "\n")] = '\0';
            place[std::strcspn(place.data(), "\n")] = '\0';
            // Keeps only the part after the last slash so the text fits the 320-byte name.
            const char* slash = std::strrchr(place.data(), '/');
            SiteName& name = names[entry.first];
            std::snprintf(name.data(), name.size(), "%.200s  %.100s", function.data(), slash ? slash + 1 : place.data());
        }
        if (in)
            ::pclose(in);
    }
    return names;
}

}  // namespace

std::uint64_t tv::bench::allocationCount() { return allocations.load(std::memory_order_relaxed); }

bool tv::bench::allocationTraceRequested() { return std::getenv("TV_BENCH_ALLOCATION_SITES") != nullptr; }

void tv::bench::startAllocationTrace()
{
    if (!traces) {
        // calloc rather than new, so the buffer itself is neither counted nor traced.
        traces = static_cast<Trace*>(std::calloc(kTraceCapacity, sizeof(Trace)));
        void* warm[1];
        (void)::backtrace(warm, 1);  // loads the unwinder before tracing starts
    }
    // Restarting from slot 0 overwrites the traces of any earlier run.
    traceCount.store(0);
    tracing.store(true);
}

void tv::bench::printAllocationSites(int most, double perUnit, const char* title)
{
    tracing.store(false);
    const std::size_t count = std::min(traceCount.load(), kTraceCapacity);
    std::map<std::vector<void*>, int> stacks;
    for (std::size_t i = 0; i < count; ++i) {
        const Trace& trace = traces[i];
        // Drops the counter's own top frames so that allocations from the same call site group
        // together; a stack shorter than that drops everything.
        const int first = std::min(kOwnFrames, trace.depth);
        ++stacks[std::vector<void*>(trace.frames.begin() + first, trace.frames.begin() + trace.depth)];
    }
    std::vector<std::pair<int, std::vector<void*>>> sorted;
    std::vector<void*> addresses;
    for (const auto& [stack, n] : stacks) {
        sorted.emplace_back(n, stack);
        addresses.insert(addresses.end(), stack.begin(), stack.end());
    }
    std::sort(sorted.begin(), sorted.end(), [](const auto& a, const auto& b) { return a.first > b.first; });
    if (sorted.size() > static_cast<std::size_t>(most))
        sorted.resize(static_cast<std::size_t>(most));
    std::sort(addresses.begin(), addresses.end());
    addresses.erase(std::unique(addresses.begin(), addresses.end()), addresses.end());
    const std::map<void*, SiteName> names = symbolise(addresses);
    std::fprintf(stderr, "\n== allocation sites: %s (%zu recorded) ==\n", title, count);
    for (const auto& [n, stack] : sorted) {
        // For example, 500 allocations with perUnit 100 print as 5.00 per unit.
        std::fprintf(stderr, "-- %.2f per unit (%d)\n", double(n) / perUnit, n);
        for (void* frame : stack)
            std::fprintf(stderr, "     %s\n", names.at(frame).data());
    }
}

void* operator new(std::size_t size) { return allocate(size); }
void* operator new[](std::size_t size) { return allocate(size); }
void* operator new(std::size_t size, std::align_val_t alignment) { return allocateAligned(size, alignment); }
void* operator new[](std::size_t size, std::align_val_t alignment) { return allocateAligned(size, alignment); }
void* operator new(std::size_t size, const std::nothrow_t&) noexcept { return allocateNoThrow(size); }
void* operator new[](std::size_t size, const std::nothrow_t&) noexcept { return allocateNoThrow(size); }
// Every delete form calls free, which matches both malloc and aligned_alloc.
void operator delete(void* p) noexcept { std::free(p); }
void operator delete[](void* p) noexcept { std::free(p); }
void operator delete(void* p, std::size_t) noexcept { std::free(p); }
void operator delete[](void* p, std::size_t) noexcept { std::free(p); }
void operator delete(void* p, std::align_val_t) noexcept { std::free(p); }
void operator delete[](void* p, std::align_val_t) noexcept { std::free(p); }
void operator delete(void* p, std::size_t, std::align_val_t) noexcept { std::free(p); }
void operator delete[](void* p, std::size_t, std::align_val_t) noexcept { std::free(p); }
void operator delete(void* p, const std::nothrow_t&) noexcept { std::free(p); }
void operator delete[](void* p, const std::nothrow_t&) noexcept { std::free(p); }
