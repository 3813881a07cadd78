// SimulationCost, what running the reference semantics of a lowering takes, known beforehand.
#pragma once

#include <cstdint>

#include "vorn/codegen/low/low_program.hpp"
#include "vorn/codegen/mid/mid_graph.hpp"

namespace vorn::codegen::sim {

/// An estimate of what evaluating a mid-level graph and simulating its tile program take, so
/// that a caller can refuse a run that would exhaust memory or take hours. Both counts
/// saturate at the largest 64-bit number.
struct SimulationCost {
  /// The larger of the elements of all mid-level values and of all shards' padded boxes.
  std::uint64_t elements = 0;
  /// Element operations: each operation's operand and result elements times their longest
  /// extent (the inner length of a product or an attention), multiplied by the counts of the
  /// repeats around it, plus one per iteration of every repeat, even of an empty body.
  std::uint64_t work = 0;

  friend bool operator==(const SimulationCost&, const SimulationCost&) = default;
};

/// The cost of running `graph` and `program`, the tile program lowered from it. Ids that do
/// not name a value count nothing; repeat bodies are walked without recursion at any depth.
[[nodiscard]] SimulationCost simulation_cost(const mid::MidGraph& graph,
                                             const low::LowProgram& program);

}  // namespace vorn::codegen::sim
