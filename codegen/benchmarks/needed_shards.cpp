// Tile lowering that copies only the shards each run reads: shards, copies and time of the
// addition chain as the tile group and the chain grow, next to the fixed scheme.
#include <benchmark/benchmark.h>

#include <cstdint>
#include <vector>

#include "vorn/codegen/graph.hpp"
#include "vorn/codegen/low.hpp"
#include "vorn/codegen/mid.hpp"

namespace {

using namespace vorn::codegen;

// A chain of `length` sums, each adding the input to the previous sum, rows split over
// `tiles` tiles: every run reads only its own tile's rows.
mid::MidGraph add_chain(std::int64_t length, std::uint16_t tiles) {
  graph::ComputeGraph graph;
  const graph::ValueId x = *graph.host_input("x", {16U * tiles, 64});
  graph::ValueId current = x;
  for (std::int64_t i = 0; i < length; ++i) current = *graph.add(current, x);
  (void)graph.set_outputs({current});
  const mid::LoweringConfig config = mid::LoweringConfig(tiles).with_input(
      x, mid::TensorFormat{mid::Precision::F16{}, mid::Layout::row_sharded(tiles)});
  return *mid::lower(graph, config, mid::ToyCostModel{});
}

// One lowering, its program destroyed; out of line so that an instruction profile
// (instructions_per_call.sh) shows its cost per call.
[[gnu::noinline]] void lower_to_tiles_once(const mid::MidGraph& graph,
                                           const low::LowLoweringConfig& config) {
  auto program = low::lower_to_tiles(graph, config);
  benchmark::DoNotOptimize(program);
}

void lower(benchmark::State& state, std::int64_t length, std::uint16_t tiles,
           low::Residency residency) {
  const mid::MidGraph graph = add_chain(length, tiles);
  const low::LowLoweringConfig config{tiles, residency};
  const auto program = low::lower_to_tiles(graph, config);
  if (!program) {
    state.SkipWithError("tile lowering failed");
    return;
  }
  for (auto _ : state) lower_to_tiles_once(graph, config);
  const double runs = static_cast<double>(graph.operations.size()) * tiles;
  state.counters["shards"] = static_cast<double>(program->shards.size());
  state.counters["copies"] = static_cast<double>(low::exchange_volume(*program).copies);
  // Seconds per kernel run (operation x tile): flat when lowering is linear in both.
  state.counters["per_run"] = benchmark::Counter(
      runs, benchmark::Counter::kIsIterationInvariantRate | benchmark::Counter::kInvert);
  state.SetComplexityN(static_cast<std::int64_t>(runs));
}

// 256 sums as the tile group grows: no copies at all, one shard per value and tile.
void needed_tile_count(benchmark::State& state) {
  lower(state, 256, static_cast<std::uint16_t>(state.range(0)), low::Residency::NeededShards);
}
BENCHMARK(needed_tile_count)->RangeMultiplier(2)->Range(1, 64)->Complexity(benchmark::oN);

// Sums grow at 64 tiles.
void needed_chain_length(benchmark::State& state) {
  lower(state, state.range(0), 64, low::Residency::NeededShards);
}
BENCHMARK(needed_chain_length)->RangeMultiplier(4)->Range(64, 4096)->Complexity(benchmark::oN);

// The fixed scheme on the same 256 sums at 64 tiles, for comparison.
void all_shards_at_64_tiles(benchmark::State& state) {
  lower(state, 256, 64, low::Residency::AllShards);
}
BENCHMARK(all_shards_at_64_tiles)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
