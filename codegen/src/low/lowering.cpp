// lower_to_tiles: canonical shards, the top-level region, then the program's inputs and outputs.
#include "vorn/codegen/low/lowering.hpp"

#include <span>
#include <vector>

#include "lowering_state.hpp"
#include "vorn/codegen/graph/limits.hpp"
#include "vorn/support/nesting.hpp"
#include "vorn/support/try.hpp"

namespace vorn::codegen::low {

// Steps run in a fixed order: reject zero tiles, bound the repeat nesting, build the state with
// its canonical shards, lower the top-level region, then look up the shards of the inputs and
// outputs; the first error returns at once and nothing is built.
std::expected<LowProgram, LowLoweringError> lower_to_tiles(const mid::MidGraph& graph,
                                                           const LowLoweringConfig& config) {
  if (config.tile_count == 0) return std::unexpected(LowLoweringError::EmptyTileGroup{});
  // Regions are lowered recursively, so the nesting is bounded before anything else is done
  // (before the canonical shards are reserved, which may take much memory).
  const auto body_of =
      [](const mid::MidOperation& operation) -> const std::vector<mid::MidOperation>* {
    const mid::MidRepeat* repeat = operation.kind.get_if<mid::MidRepeat>();
    return repeat == nullptr ? nullptr : &repeat->body.operations;
  };
  // body_of yields a body only for repeats, so only repeat bodies are descended; a non-null result
  // is the first operation nested beyond the limit.
  if (support::first_nested_deeper_than<mid::MidOperation>(
          graph.operations, graph::max_repeat_nesting, body_of) != nullptr) {
    return std::unexpected(LowLoweringError::NestingTooDeep{});
  }
  VORN_TRY(detail::LoweringState state, detail::LoweringState::create(graph, config));
  VORN_TRY(std::vector<TileWorkList> tiles, state.lower_region(graph.operations));

  std::vector<LowInput> inputs;
  inputs.reserve(graph.inputs.size());
  for (const mid::MidInput& input : graph.inputs) {
    // Each program input lists its value's canonical shards in tile order, copied out of the span
    // because the state is spent below.
    VORN_TRY(const std::span<const LowShardId> shards, state.value_shards(input.value));
    inputs.push_back(
        LowInput{input.name, input.kind, input.value, {shards.begin(), shards.end()}});
  }
  std::vector<LowValue> outputs;
  outputs.reserve(graph.outputs.size());
  for (const mid::MidValueId output : graph.outputs) {
    VORN_TRY(const std::span<const LowShardId> shards, state.value_shards(output));
    outputs.push_back(LowValue{output, {shards.begin(), shards.end()}});
  }
  // The two takes move different members out of the same state, so taking the phases first leaves
  // the shards in place for the second.
  std::vector<ExchangePhase> phases = std::move(state).take_phases();
  return LowProgram{config.tile_count, std::move(state).take_shards(), std::move(phases),
                    std::move(inputs), std::move(tiles), std::move(outputs)};
}

std::ostream& operator<<(std::ostream& out, Residency residency) {
  switch (residency) {
    case Residency::AllShards:
      return out << "AllShards";
    case Residency::NeededShards:
      return out << "NeededShards";
  }
  // A value outside the named enumerators prints as its number, for example Residency(7).
  return out << "Residency(" << static_cast<int>(residency) << ')';
}

std::ostream& operator<<(std::ostream& out, const LowLoweringConfig& config) {
  out << "tiles " << config.tile_count;
  // The default AllShards is left out, so a config prints as "tiles 4" or "tiles 4, NeededShards".
  if (config.residency != Residency::AllShards) out << ", " << config.residency;
  return out;
}

}  // namespace vorn::codegen::low
