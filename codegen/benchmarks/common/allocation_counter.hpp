// A count of the heap allocations of the benchmark program, kept by its global operator new.
#pragma once

#include <cstddef>

namespace vorn::benchmarks {

/// Allocations made and bytes requested since the program started.
struct AllocationCount {
  std::size_t allocations = 0;
  std::size_t bytes = 0;
};

/// The count so far. Benchmarks run on one thread, so the count is a plain pair of numbers.
[[nodiscard]] AllocationCount allocations_so_far() noexcept;

/// The allocations that one call of `work` makes.
template <class Work>
AllocationCount allocations_of(Work&& work) {
  const AllocationCount before = allocations_so_far();
  work();
  const AllocationCount after = allocations_so_far();
  return AllocationCount{after.allocations - before.allocations, after.bytes - before.bytes};
}

}  // namespace vorn::benchmarks
