// Tile lowering against a floor that only copies the program's shards, as the graph grows and
// as the tile group grows, its time inside repeats, and the time of verifying the program.
#include <benchmark/benchmark.h>

#include <cstdint>
#include <expected>
#include <vector>

#include "common/allocation_counter.hpp"
#include "common/floor_comparison.hpp"

#include "vorn/codegen/graph.hpp"
#include "vorn/codegen/low.hpp"
#include "vorn/codegen/mid.hpp"

namespace {

using namespace vorn::codegen;
namespace bench = vorn::benchmarks;

mid::TensorFormat rows_over(std::uint16_t tiles) {
  return mid::TensorFormat{mid::Precision::F16{}, mid::Layout::row_sharded(tiles)};
}

// A chain of `length` sums, each adding the input to the previous sum, over `tiles` tiles.
mid::MidGraph add_chain(std::int64_t length, std::uint16_t tiles) {
  graph::ComputeGraph graph;
  const graph::ValueId x = *graph.host_input("x", {16U * tiles, 64});
  graph::ValueId current = x;
  for (std::int64_t i = 0; i < length; ++i) current = *graph.add(current, x);
  (void)graph.set_outputs({current});
  const mid::LoweringConfig config = mid::LoweringConfig(tiles).with_input(x, rows_over(tiles));
  return *mid::lower(graph, config, mid::ToyCostModel{});
}

// One repeat of `count` iterations whose body adds the iterated parameter to the carried value.
mid::MidGraph repeat_over(std::int64_t count, std::uint16_t tiles) {
  graph::ComputeGraph graph;
  const graph::ValueId carried = *graph.host_input("c", {16U * tiles, 64});
  mid::LoweringConfig config = mid::LoweringConfig(tiles).with_input(carried, rows_over(tiles));
  std::vector<graph::ValueId> parameters;
  for (std::int64_t i = 0; i < count; ++i) {
    parameters.push_back(*graph.parameter("p", {16U * tiles, 64}));
    config.inputs.insert_or_assign(parameters.back(), rows_over(tiles));
  }
  const graph::ValueSequenceId sequence = *graph.value_sequence("ps", parameters);
  const auto results =
      *graph.repeat(static_cast<std::uint32_t>(count), {carried}, {}, {sequence},
                    [](graph::RegionBuilder& body, const graph::RepeatArguments& arguments)
                        -> std::expected<std::vector<graph::ValueId>, graph::GraphError> {
                      const auto sum = body.add(arguments.carried[0], arguments.iterated[0]);
                      if (!sum) return std::unexpected(sum.error());
                      return std::vector<graph::ValueId>{*sum};
                    });
  (void)graph.set_outputs({results[0]});
  return *mid::lower(graph, config, mid::ToyCostModel{});
}

void lower(benchmark::State& state, const mid::MidGraph& graph, std::uint16_t tiles) {
  std::size_t shards = 0;
  for (auto _ : state) {
    auto program = low::lower_to_tiles(graph, low::LowLoweringConfig{tiles});
    if (!program) {
      state.SkipWithError("tile lowering failed");
      return;
    }
    shards = program->shards.size();
    benchmark::DoNotOptimize(program);
  }
  state.counters["shards"] = static_cast<double>(shards);
}

// The floor of tile lowering: the program's shards copy-constructed into a reserved list.
std::vector<low::LowShard> copy_shards(const std::vector<low::LowShard>& shards) {
  std::vector<low::LowShard> copy;
  copy.reserve(shards.size());
  for (const low::LowShard& shard : shards) copy.push_back(shard);
  return copy;
}

// One call of the stage and one of its floor, results destroyed; kept out of line so that an
// instruction profile (callgrind) shows the cost of each per call.
[[gnu::noinline]] void lower_to_tiles_once(const mid::MidGraph& graph,
                                           const low::LowLoweringConfig& config) {
  auto program = low::lower_to_tiles(graph, config);
  benchmark::DoNotOptimize(program);
}
[[gnu::noinline]] void copy_shards_once(const std::vector<low::LowShard>& shards) {
  auto copy = copy_shards(shards);
  benchmark::DoNotOptimize(copy);
}

// The lowering of `graph` against the floor, with the allocations of both per operation.
void lower_against_floor(benchmark::State& state, const mid::MidGraph& graph, std::uint16_t tiles) {
  const low::LowLoweringConfig config{tiles};
  const auto reference = low::lower_to_tiles(graph, config);
  if (!reference) {
    state.SkipWithError("tile lowering failed");
    return;
  }
  const auto subject = [&] { lower_to_tiles_once(graph, config); };
  const auto floor = [&] { copy_shards_once(reference->shards); };
  const bench::AllocationCount allocations = bench::allocations_of(subject);
  const bench::AllocationCount floor_allocations = bench::allocations_of(floor);
  const bench::FloorComparison times = bench::compare_to_floor(state, subject, floor);

  const auto operations = static_cast<double>(graph.operations.size());
  state.counters["shards"] = static_cast<double>(reference->shards.size());
  state.counters["ns_per_op"] = times.subject_seconds * 1e9 / operations;
  state.counters["allocations_per_op"] = static_cast<double>(allocations.allocations) / operations;
  state.counters["floor_allocations_per_op"] =
      static_cast<double>(floor_allocations.allocations) / operations;
}

// Operations grow at 4 tiles: the ratio to the floor should stay flat.
void chain_length(benchmark::State& state) {
  const mid::MidGraph graph = add_chain(state.range(0), 4);
  lower_against_floor(state, graph, 4);
}
BENCHMARK(chain_length)->RangeMultiplier(4)->Range(64, 16384);

// Verifying the programs of `chain_length`: linear, and no slower than lowering them.
void verify_chain_length(benchmark::State& state) {
  const auto program = low::lower_to_tiles(add_chain(state.range(0), 4), low::LowLoweringConfig{4});
  if (!program) {
    state.SkipWithError("tile lowering failed");
    return;
  }
  for (auto _ : state) {
    auto verdict = low::verify(*program);
    if (!verdict) {
      state.SkipWithError("verification failed");
      return;
    }
    benchmark::DoNotOptimize(verdict);
  }
  state.SetComplexityN(state.range(0));
}
BENCHMARK(verify_chain_length)->RangeMultiplier(4)->Range(64, 16384)->Complexity(benchmark::oN);

// Tiles grow for 256 sums: each sum makes tiles * (tiles - 1) copies of each operand.
void tile_count(benchmark::State& state) {
  const auto tiles = static_cast<std::uint16_t>(state.range(0));
  const mid::MidGraph graph = add_chain(256, tiles);
  lower_against_floor(state, graph, tiles);
}
BENCHMARK(tile_count)->RangeMultiplier(2)->Range(1, 64);

// Iterations grow at 8 tiles: only the iterated shard lists grow, never the body.
void repeat_count(benchmark::State& state) {
  const mid::MidGraph graph = repeat_over(state.range(0), 8);
  lower(state, graph, 8);
  state.SetComplexityN(state.range(0));
}
BENCHMARK(repeat_count)->RangeMultiplier(4)->Range(4, 4096)->Complexity(benchmark::oN);

}  // namespace

BENCHMARK_MAIN();
