// Compilation, a model taken through the mid level and onto tiles, and the stages that do it.
#pragma once

#include <expected>
#include <optional>
#include <string>

#include "vorn/codegen/graph/compute_graph.hpp"
#include "vorn/codegen/low/low_program.hpp"
#include "vorn/codegen/low/lowering.hpp"
#include "vorn/codegen/mid/lowering_config.hpp"
#include "vorn/codegen/mid/mid_graph.hpp"
#include "vorn/codegen/mid/toy_cost_model.hpp"

namespace vorn::vornc {

/// A model and what the stages made of it.
struct Compilation {
  codegen::graph::ComputeGraph graph;
  codegen::mid::LoweringConfig config;
  codegen::mid::ToyCostModel costs;
  std::optional<codegen::mid::MidGraph> lowered;
  std::optional<codegen::low::LowProgram> program;
  /// Which input shards the tile lowering copies to each kernel run.
  codegen::low::Residency residency = codegen::low::Residency::AllShards;
};

/// Lowers `compilation.graph` to the mid level, checking the result with `mid::verify` when
/// `verify` is set. Error: the stage's rendering of its error.
[[nodiscard]] std::expected<void, std::string> lower_mid(Compilation& compilation, bool verify);

/// Lowers the mid-level graph onto the tiles, checking the result with `low::verify` when
/// `verify` is set. Error: the stage's rendering of its error.
[[nodiscard]] std::expected<void, std::string> lower_low(Compilation& compilation, bool verify);

}  // namespace vorn::vornc
