// Mid-level lowering per graph operation, its heap allocations per graph operation, and its
// time against a floor that only copies the lowered graph's records; and the time as the
// candidate list grows.
#include <benchmark/benchmark.h>

#include <cstdint>
#include <vector>

#include "common/allocation_counter.hpp"
#include "common/floor_comparison.hpp"
#include "vorn/codegen/graph.hpp"
#include "vorn/codegen/mid.hpp"

namespace {

using namespace vorn::codegen;
namespace bench = vorn::benchmarks;

// A chain of `length` operations cycling through a product, a GELU and a sum with the input.
// The input arrives replicated in F32, so most operands need a cast and a rearrangement.
struct Workload {
  graph::ComputeGraph graph;
  mid::LoweringConfig config{4};
};

Workload chain(std::int64_t length) {
  Workload work;
  const graph::ValueId x = *work.graph.host_input("x", {64, 64});
  const graph::ValueId w = *work.graph.parameter("w", {64, 64});
  graph::ValueId current = x;
  for (std::int64_t i = 0; i < length; ++i) {
    switch (i % 3) {
      case 0:
        current = *work.graph.gemm(current, w);
        break;
      case 1:
        current = *work.graph.gelu(current);
        break;
      default:
        current = *work.graph.add(current, x);
        break;
    }
  }
  (void)work.graph.set_outputs({current});
  const mid::Layout replicated = mid::Layout::row_major(mid::TensorTiling::replicated(4));
  work.config = std::move(work.config)
                    .with_input(x, mid::TensorFormat{mid::Precision::F32{}, replicated})
                    .with_input(w, mid::TensorFormat{mid::Precision::F16{}, replicated});
  return work;
}

// The floor of the lowering: the records of its result copied into reserved lists.
mid::MidGraph copy_records(const mid::MidGraph& lowered) {
  mid::MidGraph copy{lowered.inputs, {}, {}, lowered.outputs, lowered.estimated_cost};
  copy.values.reserve(lowered.values.size());
  for (const mid::MidValue& value : lowered.values) copy.values.push_back(value);
  copy.operations.reserve(lowered.operations.size());
  for (const mid::MidOperation& operation : lowered.operations) {
    copy.operations.push_back(operation);
  }
  return copy;
}

// One call of the stage and one of its floor, results destroyed; kept out of line so that an
// instruction profile (callgrind) shows the cost of each per call.
[[gnu::noinline]] void lower_once(const Workload& work, const mid::CostModel& costs) {
  auto lowered = mid::lower(work.graph, work.config, costs);
  benchmark::DoNotOptimize(lowered);
}
[[gnu::noinline]] void copy_records_once(const mid::MidGraph& lowered) {
  auto copy = copy_records(lowered);
  benchmark::DoNotOptimize(copy);
}

// Lowering of chains of 1k, 4k and 16k graph operations: per graph operation, the time, the
// allocations and the bytes requested, and the allocations the floor needs for the result.
void lower_chain(benchmark::State& state) {
  const Workload work = chain(state.range(0));
  const mid::ToyCostModel costs;
  const auto reference = mid::lower(work.graph, work.config, costs);
  if (!reference) {
    state.SkipWithError("lowering failed");
    return;
  }
  const auto subject = [&] { lower_once(work, costs); };
  const auto floor = [&] { copy_records_once(*reference); };
  const bench::AllocationCount allocations = bench::allocations_of(subject);
  const bench::AllocationCount floor_allocations = bench::allocations_of(floor);
  const bench::FloorComparison times = bench::compare_to_floor(state, subject, floor);

  const auto operations = static_cast<double>(state.range(0));
  state.counters["ns_per_op"] = times.subject_seconds * 1e9 / operations;
  state.counters["allocations_per_op"] = static_cast<double>(allocations.allocations) / operations;
  state.counters["bytes_per_op"] = static_cast<double>(allocations.bytes) / operations;
  state.counters["floor_allocations_per_op"] =
      static_cast<double>(floor_allocations.allocations) / operations;
  state.counters["mid_operations"] = static_cast<double>(reference->operations.size());
}
BENCHMARK(lower_chain)->RangeMultiplier(4)->Range(1024, 16384);

// The same chain of 1024 operations with the default candidates listed range(0) times over.
void lower_with_candidates(benchmark::State& state) {
  Workload work = chain(1024);
  const std::vector<mid::KernelCandidate> defaults = work.config.kernel_candidates;
  work.config.kernel_candidates.clear();
  for (std::int64_t copy = 0; copy < state.range(0); ++copy) {
    work.config.kernel_candidates.insert(work.config.kernel_candidates.end(), defaults.begin(),
                                         defaults.end());
  }
  const mid::ToyCostModel costs;
  for (auto _ : state) {
    auto lowered = mid::lower(work.graph, work.config, costs);
    benchmark::DoNotOptimize(lowered);
  }
  state.SetComplexityN(state.range(0));
}
BENCHMARK(lower_with_candidates)->RangeMultiplier(2)->Range(1, 32)->Complexity(benchmark::oN);

}  // namespace

BENCHMARK_MAIN();
