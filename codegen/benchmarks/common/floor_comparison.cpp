// The thread clock and the median of the floor comparisons.
#include "floor_comparison.hpp"

#include <algorithm>
#include <ctime>

namespace vorn::benchmarks {

// Uses the per-thread CPU clock, so time spent descheduled behind other processes is not counted.
double thread_seconds() noexcept {
  timespec now{};
  clock_gettime(CLOCK_THREAD_CPUTIME_ID, &now);
  return static_cast<double>(now.tv_sec) + static_cast<double>(now.tv_nsec) * 1e-9;
}

double median(std::vector<double> samples) {
  if (samples.empty()) return 0;
  const auto middle = samples.begin() + static_cast<std::ptrdiff_t>(samples.size() / 2);
  std::nth_element(samples.begin(), middle, samples.end());
  if (samples.size() % 2 == 1) return *middle;
  const double upper = *middle;
  // After nth_element, the lower middle is the largest element left of middle. For {4,1,3,2},
  // upper is 3, lower is 2 and the median is 2.5.
  const double lower = *std::max_element(samples.begin(), middle);
  return (lower + upper) / 2;
}

}  // namespace vorn::benchmarks
