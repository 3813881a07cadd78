// The thread CPU time of a stage against a floor that does a bare minimum of the same work,
// both measured in the same run in alternating batches.
#pragma once

#include <benchmark/benchmark.h>

#include <algorithm>
#include <cstddef>
#include <vector>

namespace vorn::benchmarks {

/// Thread CPU time of the calling thread, in seconds.
[[nodiscard]] double thread_seconds() noexcept;

/// The median of `samples`; 0 for none.
[[nodiscard]] double median(std::vector<double> samples);

/// Median thread CPU seconds per call of a subject, of its floor and of any further floors.
struct FloorComparison {
  double subject_seconds = 0;
  double floor_seconds = 0;
  std::vector<double> further_floor_seconds;

  [[nodiscard]] double ratio() const { return subject_seconds / floor_seconds; }
};

/// How many calls of `work` take at least `target` seconds of thread CPU time (at least one).
template <class Work>
std::size_t batch_size(Work& work, double target) {
  work();  // warms the caches and the allocator
  std::size_t calls = 1;
  for (;;) {
    const double start = thread_seconds();
    for (std::size_t i = 0; i < calls; ++i) work();
    const double elapsed = thread_seconds() - start;
    if (elapsed >= target) return calls;
    // Aim a quarter past the target, and at least double so that a zero reading moves on.
    const double wanted = elapsed > 0 ? static_cast<double>(calls) * target * 1.25 / elapsed : 0;
    calls = std::max(calls * 2, static_cast<std::size_t>(wanted));
  }
}

/// Runs the loop of `state`. Every iteration times one batch of `subject` calls, one batch
/// of `floor` calls and one of each of `further` floors; each batch lasts at least a
/// millisecond, so that the clock reads vanish in it. Returns the medians over all iterations
/// of the per-call times, which resist the noise of other processes better than means, and
/// sets the counters `ratio_to_floor`, `ns_per_call` and `floor_ns_per_call`. The benchmark's
/// own time column covers all batches of an iteration; the counters are the figures to read.
template <class Subject, class Floor, class... Further>
FloorComparison compare_to_floor(benchmark::State& state, Subject subject, Floor floor,
                                 Further... further) {
  constexpr double batch_seconds = 1e-3;
  const auto per_call = [](auto& work, std::size_t calls) {
    const double start = thread_seconds();
    for (std::size_t i = 0; i < calls; ++i) work();
    return (thread_seconds() - start) / static_cast<double>(calls);
  };
  const std::size_t subject_calls = batch_size(subject, batch_seconds);
  const std::size_t floor_calls = batch_size(floor, batch_seconds);
  const std::vector<std::size_t> further_calls{batch_size(further, batch_seconds)...};
  std::vector<double> subject_samples;
  std::vector<double> floor_samples;
  std::vector<std::vector<double>> further_samples(sizeof...(Further));
  for (auto _ : state) {
    subject_samples.push_back(per_call(subject, subject_calls));
    floor_samples.push_back(per_call(floor, floor_calls));
    std::size_t position = 0;
    ((further_samples[position].push_back(per_call(further, further_calls[position])), ++position),
     ...);
  }
  FloorComparison result{median(std::move(subject_samples)), median(std::move(floor_samples)), {}};
  for (std::vector<double>& samples : further_samples) {
    result.further_floor_seconds.push_back(median(std::move(samples)));
  }
  state.counters["ratio_to_floor"] = result.ratio();
  state.counters["ns_per_call"] = result.subject_seconds * 1e9;
  state.counters["floor_ns_per_call"] = result.floor_seconds * 1e9;
  return result;
}

}  // namespace vorn::benchmarks
