// lower_to_tiles, which turns a mid-level graph into a per-tile program.
#pragma once

#include <cstdint>
#include <expected>
#include <ostream>

#include "vorn/codegen/low/low_lowering_error.hpp"
#include "vorn/codegen/low/low_program.hpp"
#include "vorn/codegen/mid/mid_graph.hpp"

namespace vorn::codegen::low {

/// Which shards of its inputs a kernel run reads, and so which ones are copied to its tile.
enum class Residency : std::uint8_t {
  /// Every canonical shard of every input.
  AllShards,
  /// Only the shards that hold elements the run reads to produce its output shard.
  NeededShards,
};

/// The number of tiles to schedule onto (every value's layout must declare the same count)
/// and which input shards each kernel run reads.
struct LowLoweringConfig {
  std::uint16_t tile_count;
  Residency residency = Residency::AllShards;

  bool operator==(const LowLoweringConfig&) const = default;
};

/// Splits every value into one canonical shard per tile, runs every operation on every tile
/// with its operands copied to the running tile in one exchange phase per operation (copies
/// serve the rest of their region), and keeps repeats structured per tile. With
/// `Residency::NeededShards` a run's operands hold only the shards with elements it reads
/// to produce its output shard, so only those are copied; the numbering of copies and
/// phases follows the same rules.
/// Errors, first one met: `EmptyTileGroup`; per value in order `UnknownValue` (its id is not
/// its position), `TileCountMismatch`, `Layout`, `IdOverflow`, all checked before any shard
/// is made; then `NestingTooDeep` for a repeat deeper than `graph::max_repeat_nesting`,
/// checked before any operation is lowered; then those of the operations in order
/// (`ResultArity`, `UnknownValue`, `InvalidRepeat`, `IdOverflow`); then `UnknownValue` for a
/// program input, then for an output.
[[nodiscard]] std::expected<LowProgram, LowLoweringError> lower_to_tiles(
    const mid::MidGraph& graph, const LowLoweringConfig& config);

/// `AllShards` or `NeededShards`.
std::ostream& operator<<(std::ostream& out, Residency residency);
/// `tiles 4`, followed by `, NeededShards` in that mode.
std::ostream& operator<<(std::ostream& out, const LowLoweringConfig& config);

}  // namespace vorn::codegen::low
