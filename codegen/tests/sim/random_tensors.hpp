// Seeded random input tensors for the graphs of the oracle tests.
#pragma once

#include <cstdint>
#include <random>
#include <vector>

#include "vorn/codegen/graph.hpp"
#include "vorn/codegen/sim.hpp"

namespace vorn::testing {

/// One tensor per input of `graph`, in input order, with elements drawn uniformly from
/// [-magnitude, magnitude).
inline std::vector<codegen::sim::Tensor> random_inputs(const codegen::graph::ComputeGraph& graph,
                                                       std::uint64_t seed,
                                                       float magnitude = 1.0F) {
  std::mt19937_64 engine(seed);
  std::uniform_real_distribution<float> draw(-magnitude, magnitude);
  std::vector<codegen::sim::Tensor> tensors;
  for (const codegen::graph::GraphInput& input : graph.inputs()) {
    codegen::sim::Tensor tensor{input.shape, std::vector<float>(input.shape.elements())};
    for (float& element : tensor.data) element = draw(engine);
    tensors.push_back(std::move(tensor));
  }
  return tensors;
}

}  // namespace vorn::testing
