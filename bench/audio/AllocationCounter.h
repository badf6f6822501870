#pragma once
// Counts every allocation of the benchmark program: this program replaces
// the global operator new and delete with counting versions.
//
// Where they come from: between startAllocationTrace() and
// printAllocationSites() the counter also records the call stack of each
// counted allocation (the first kTraceCapacity of them, on any thread), and
// the report prints the distinct stacks, most frequent first, symbolised by
// addr2line. Benchmarks offer it when TV_BENCH_ALLOCATION_SITES is set, so
// the figure itself is never taken with tracing on.

#include <cstddef>
#include <cstdint>

namespace tv::bench {

// Allocations made so far by any thread of this program.
[[nodiscard]] std::uint64_t allocationCount();

// Stacks recorded at most per trace, and frames kept of each.
inline constexpr std::size_t kTraceCapacity = 16384;
inline constexpr std::size_t kTraceDepth = 28;

// TV_BENCH_ALLOCATION_SITES is set (to anything).
[[nodiscard]] bool allocationTraceRequested();
// Forgets earlier stacks and starts recording.
void startAllocationTrace();
// Stops recording and writes to stderr the `most` most frequent stacks, each
// with its count divided by `perUnit` (allocations per frame, per pass).
void printAllocationSites(int most, double perUnit, const char* title);

}  // namespace tv::bench
