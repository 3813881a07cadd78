// Checking a lowering: verify each stage, then compare what the stages compute.
#include <cmath>
#include <cstddef>
#include <iostream>
#include <vector>

#include "vorn/codegen/graph.hpp"
#include "vorn/codegen/low.hpp"
#include "vorn/codegen/mid.hpp"
#include "vorn/codegen/sim.hpp"

using namespace vorn::codegen;

int main() {
  // gelu(x w) + b over four tiles; the bias row broadcasts over the rows of the product.
  graph::ComputeGraph graph;
  const graph::ValueId x = *graph.host_input("x", {16, 32});
  const graph::ValueId w = *graph.parameter("w", {32, 24});
  const graph::ValueId b = *graph.parameter("b", {1, 24});
  const graph::ValueId y = *graph.add(*graph.gelu(*graph.gemm(x, w)), b);
  (void)graph.set_outputs({y});

  const mid::TensorFormat rows{mid::Precision::F16{}, mid::Layout::row_sharded(4)};
  const mid::TensorFormat everywhere{mid::Precision::F32{},
                                     mid::Layout::row_major(mid::TensorTiling::replicated(4))};
  const mid::LoweringConfig config = mid::LoweringConfig(4)
                                         .with_input(x, rows)
                                         .with_input(w, everywhere)
                                         .with_input(b, everywhere);
  const auto lowered = mid::lower(graph, config, mid::ToyCostModel{});
  if (!lowered) return 1;
  const auto program = low::lower_to_tiles(*lowered, {4});
  if (!program) return 1;

  // 1. Each stage's structural invariants.
  if (const auto checked = mid::verify(*lowered); !checked) {
    std::cerr << "mid-level graph: " << checked.error() << '\n';
    return 1;
  }
  if (const auto checked = low::verify(*program); !checked) {
    std::cerr << "tile program: " << checked.error() << '\n';
    return 1;
  }

  // 2. What each stage computes on the same inputs.
  std::vector<sim::Tensor> inputs;
  for (const graph::GraphInput& input : graph.inputs()) {
    sim::Tensor tensor{input.shape, std::vector<float>(input.shape.elements())};
    for (std::size_t i = 0; i < tensor.data.size(); ++i) {
      tensor.data[i] = std::sin(static_cast<float>(i)) / 4;
    }
    inputs.push_back(std::move(tensor));
  }
  const auto reference = sim::evaluate(graph, inputs);       // float32 throughout
  const auto rounded = sim::evaluate(*lowered, inputs);      // every value in its precision
  const auto simulated = sim::simulate(*program, inputs);    // tile by tile
  if (!reference || !rounded || !simulated) return 1;

  // The mid level differs from the graph only by its rounding to F16 ...
  float largest = 0;
  for (std::size_t i = 0; i < reference->front().data.size(); ++i) {
    largest = std::fmax(largest,
                        std::fabs(rounded->front().data[i] - reference->front().data[i]));
  }
  std::cout << "largest difference to float32: " << largest << '\n';
  // ... and the tile program computes exactly what the mid level does.
  std::cout << "tile program matches bit for bit: " << std::boolalpha
            << sim::same_bits(simulated->front(), rounded->front()) << '\n';

  // 3. A copy taken away, the one of tile 0's block of w that tile 1's product reads first:
  //    the verifier names it, and the elements that read it become NaN.
  low::LowProgram broken = *program;
  for (const low::TileWork& work : program->tiles[1].work) {
    const low::KernelRun* run = work.get_if<low::TileWork::Kernel>();
    const auto* kernel = run == nullptr ? nullptr : run->kernel.get_if<low::LowKernel::Kernel>();
    if (kernel == nullptr || !kernel->kernel.is<mid::MidKernel::Gemm>()) continue;
    for (low::ExchangePhase& phase : broken.exchange_phases) {
      for (low::LogicalExchange& transfer : phase.transfers) {
        std::erase(transfer.destinations, run->inputs[1].shards[0]);
      }
    }
  }
  if (const auto checked = low::verify(broken); !checked) {
    std::cout << "verify: " << checked.error() << '\n';
  }
  const auto wrong = sim::simulate(broken, inputs);
  if (!wrong) return 1;
  std::size_t missing = 0;
  for (const float element : wrong->front().data) missing += std::isnan(element) ? 1U : 0U;
  std::cout << "elements that read the missing copy: " << missing << '\n';
  return 0;
}
