#pragma once
// Counts every allocation of the benchmark program: this program replaces
// the global operator new and delete with counting versions.

#include <cstdint>

namespace tv::bench {

// Allocations made so far by any thread of this program.
[[nodiscard]] std::uint64_t allocationCount();

}  // namespace tv::bench
