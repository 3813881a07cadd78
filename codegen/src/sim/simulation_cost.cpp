// The elements and element operations a run of the reference semantics takes.
#include "vorn/codegen/sim/simulation_cost.hpp"

#include <algorithm>
#include <limits>
#include <utility>
#include <vector>

#include "vorn/support/arithmetic.hpp"

namespace vorn::codegen::sim {
namespace {

using support::saturating_add;
using support::saturating_mul;

// A shape whose element count overflows counts as the largest 64-bit value.
std::uint64_t elements_of(const graph::TensorShape& shape) {
  return shape.checked_elements().value_or(std::numeric_limits<std::uint64_t>::max());
}

// The elements of the value `id` times its longest extent; 0 for an id that names no value.
std::uint64_t value_work(const mid::MidGraph& graph, mid::MidValueId id) {
  if (id.index() >= graph.values.size()) return 0;
  const graph::TensorShape& shape = graph.values[id.index()].tensor_type.shape;
  std::uint32_t longest = 1;
  for (const std::uint32_t extent : shape.dimensions) longest = std::max(longest, extent);
  return saturating_mul<std::uint64_t>(elements_of(shape), longest);
}

}  // namespace

// `elements` is the larger of all value elements and all physical shard elements. `work` adds each
// operation's input and result work, times how often its enclosing bodies run, plus one per repeat
// iteration. Every sum and product saturates at the 64-bit maximum.
SimulationCost simulation_cost(const mid::MidGraph& graph, const low::LowProgram& program) {
  SimulationCost cost;
  std::uint64_t values = 0;
  for (const mid::MidValue& value : graph.values) {
    values = saturating_add(values, elements_of(value.tensor_type.shape));
  }
  std::uint64_t shards = 0;
  for (const low::LowShard& shard : program.shards) {
    std::uint64_t elements = 1;
    for (const low::ShardExtent& extent : shard.extents) {
      elements = saturating_mul<std::uint64_t>(elements, extent.physical_end - extent.start);
    }
    shards = saturating_add(shards, elements);
  }
  cost.elements = std::max(values, shards);

  // An explicit stack of (operation list, weight) replaces recursion, and the totals are sums, so
  // the order of visits does not matter. For example, a count-3 repeat inside a count-2 repeat
  // gives its body weight 6 and adds 6 to `work`.
  std::vector<std::pair<const std::vector<mid::MidOperation>*, std::uint64_t>> pending{
      {&graph.operations, 1}};
  while (!pending.empty()) {
    const auto [operations, weight] = pending.back();
    pending.pop_back();
    for (const mid::MidOperation& operation : *operations) {
      std::uint64_t own = 0;
      for (const auto* list : {&operation.inputs, &operation.results}) {
        for (const mid::MidValueId id : *list) own = saturating_add(own, value_work(graph, id));
      }
      cost.work = saturating_add(cost.work, saturating_mul(own, weight));
      if (const auto* repeat = operation.kind.get_if<mid::MidRepeat>()) {
        const std::uint64_t iterations = saturating_mul<std::uint64_t>(weight, repeat->count);
        cost.work = saturating_add(cost.work, iterations);
        pending.emplace_back(&repeat->body.operations, iterations);
      }
    }
  }
  return cost;
}

}  // namespace vorn::codegen::sim
