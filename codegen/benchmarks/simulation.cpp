// Time of the reference semantics on a chain of 64 operations on [64, 64] values over 8 tiles.
#include <benchmark/benchmark.h>

#include <cstdint>
#include <random>
#include <vector>

#include "vorn/codegen/graph.hpp"
#include "vorn/codegen/low.hpp"
#include "vorn/codegen/mid.hpp"
#include "vorn/codegen/sim.hpp"

namespace {

using namespace vorn::codegen;

// The tile count shared by the input layouts, the mid-level config and the tile lowering.
constexpr std::uint16_t tiles = 8;

// Products, GELUs and sums in turn, 64 of them, reading the two inputs x and w [64, 64].
struct Chain {
  // Each stage's result is kept, so the benchmarks can run the graph, the mid-level graph or the
  // tile program on the same inputs.
  graph::ComputeGraph graph;
  mid::MidGraph middle;
  low::LowProgram program;
  std::vector<sim::Tensor> inputs;
};

Chain chain() {
  Chain chain{};
  const graph::TensorShape shape{64, 64};
  const graph::ValueId x = *chain.graph.host_input("x", shape);
  const graph::ValueId w = *chain.graph.parameter("w", shape);
  graph::ValueId current = x;
  // i % 3 cycles through product, GELU and sum, so the 64 steps give 22 products, 21 GELUs and 21
  // sums.
  for (int i = 0; i < 64; ++i) {
    switch (i % 3) {
      case 0: current = *chain.graph.gemm(current, w); break;
      case 1: current = *chain.graph.gelu(current); break;
      // The sum adds x back in, so x stays live to the end of the chain.
      default: current = *chain.graph.add(current, x); break;
    }
  }
  (void)chain.graph.set_outputs({current});
  // Both inputs are F16, split by rows over the 8 tiles.
  const mid::TensorFormat rows{mid::Precision::F16{}, mid::Layout::row_sharded(tiles)};
  const mid::LoweringConfig config = mid::LoweringConfig(tiles).with_input(x, rows).with_input(w, rows);
  // Both lowerings run once, at setup, outside every timed loop.
  chain.middle = *mid::lower(chain.graph, config, mid::ToyCostModel{});
  chain.program = *low::lower_to_tiles(chain.middle, {tiles});
  // A fixed seed, so every benchmark and every run draws the same inputs.
  std::mt19937_64 engine(1);
  // Small entries keep the chain of products from overflowing F16.
  std::uniform_real_distribution<float> draw(-0.1F, 0.1F);
  for (int input = 0; input < 2; ++input) {
    // Two tensors of 64 × 64 = 4096 drawn elements, one for each of the two inputs.
    sim::Tensor tensor{shape, std::vector<float>(shape.elements())};
    for (float& element : tensor.data) element = draw(engine);
    chain.inputs.push_back(std::move(tensor));
  }
  return chain;
}

void simulate_chain(benchmark::State& state) {
  // Built before the loop, so only simulation is timed.
  const Chain c = chain();
  for (auto _ : state) {
    auto outputs = sim::simulate(c.program, c.inputs);
    // The first failed simulation ends the benchmark with an error.
    if (!outputs) {
      state.SkipWithError("simulation failed");
      return;
    }
    benchmark::DoNotOptimize(outputs);
  }
  // Report the size of the work: the mid-level operations and the shards of the tile program.
  state.counters["mid_operations"] = static_cast<double>(c.middle.operations.size());
  state.counters["shards"] = static_cast<double>(c.program.shards.size());
}
BENCHMARK(simulate_chain)->Unit(benchmark::kMillisecond);

// The same chain at the mid level, without the tile program.
void evaluate_mid_chain(benchmark::State& state) {
  const Chain c = chain();
  for (auto _ : state) {
    auto outputs = sim::evaluate(c.middle, c.inputs);
    if (!outputs) {
      state.SkipWithError("evaluation failed");
      return;
    }
    benchmark::DoNotOptimize(outputs);
  }
}
BENCHMARK(evaluate_mid_chain)->Unit(benchmark::kMillisecond);

// The same chain at graph level, before any lowering.
void evaluate_graph_chain(benchmark::State& state) {
  const Chain c = chain();
  for (auto _ : state) {
    auto outputs = sim::evaluate(c.graph, c.inputs);
    if (!outputs) {
      state.SkipWithError("evaluation failed");
      return;
    }
    benchmark::DoNotOptimize(outputs);
  }
}
BENCHMARK(evaluate_graph_chain)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
