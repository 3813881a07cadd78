// Builds, lowers and tiles a small graph and encodes one instruction through the installed
// libraries; prints one line the install test compares.
#include <iostream>

#include "vorn/codegen/graph.hpp"
#include "vorn/codegen/low.hpp"
#include "vorn/codegen/mid.hpp"
#include "vorn/exchange/encoders.hpp"

using namespace vorn::codegen;

int main() {
  graph::ComputeGraph graph;
  const graph::ValueId x = *graph.host_input("x", {4, 8});
  const graph::ValueId y = *graph.gelu(x);
  if (!graph.set_outputs({y})) return 1;

  const mid::TensorFormat rows{mid::Precision::F16{}, mid::Layout::row_sharded(2)};
  const auto lowered =
      mid::lower(graph, mid::LoweringConfig(2).with_input(x, rows), mid::ToyCostModel{});
  if (!lowered) return 1;
  const auto program = low::lower_to_tiles(*lowered, low::LowLoweringConfig{2});
  if (!program) return 1;
  const auto word = vorn::exchange::encode_br_m(3);
  if (!word) return 1;

  std::cout << "cost " << lowered->estimated_cost << ", " << program->shards.size()
            << " shards, br word " << std::hex << *word << '\n';
}
