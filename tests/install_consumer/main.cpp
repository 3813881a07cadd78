// Builds, lowers and tiles a small graph and encodes one instruction through the installed
// libraries, then reads the same graph as a model text and checks that its tile program
// computes the mid-level graph's bits; prints one line the install test compares.
#include <iostream>
#include <vector>

#include "vorn/codegen/graph.hpp"
#include "vorn/codegen/low.hpp"
#include "vorn/codegen/mid.hpp"
#include "vorn/codegen/model.hpp"
#include "vorn/codegen/sim.hpp"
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

  const auto model = model::parse_model(
      "tiles 2\ninput %x \"x\": host [4, 8] F16 row_sharded\n%y = gelu(%x)\noutputs [%y]\n");
  if (!model) return 1;
  const auto from_text = mid::lower(model->graph, model->config, mid::ToyCostModel{});
  if (!from_text || *from_text != *lowered) return 1;
  const std::vector<sim::Tensor> inputs{{{4, 8}, std::vector<float>(32, 0.5F)}};
  const auto expected = sim::evaluate(*from_text, inputs);
  const auto simulated = sim::simulate(*program, inputs);
  if (!expected || !simulated || !sim::same_bits(expected->front(), simulated->front())) return 1;

  std::cout << "cost " << lowered->estimated_cost << ", " << program->shards.size()
            << " shards, br word " << std::hex << *word << '\n';
}
