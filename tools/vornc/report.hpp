// The report: estimated costs, conversions, exchange traffic and tile memory of a compilation.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <ostream>
#include <vector>

#include "vorn/codegen/low/low_program.hpp"
#include "vorn/codegen/low/lowering.hpp"
#include "vorn/codegen/mid/mid_graph.hpp"

namespace vorn::vornc {

/// What one exchange phase moves. Bytes are the elements of the copies' (padded) extents
/// times their precision's bytes.
struct PhaseTraffic {
  std::size_t transfers = 0;
  std::size_t copies = 0;
  std::uint64_t bytes = 0;
};

/// What one tile holds: all its shards, copies included, and among them the exchange copies.
/// Bytes are the elements of the shards' padded extents times their precision's bytes.
struct TileMemory {
  std::size_t shards = 0;
  std::uint64_t shard_bytes = 0;
  std::size_t copies = 0;
  std::uint64_t copy_bytes = 0;
};

/// The exchange traffic of every phase, by phase id.
[[nodiscard]] std::vector<PhaseTraffic> phase_traffic(const codegen::low::LowProgram& program);

/// The memory of every tile, by tile number.
[[nodiscard]] std::vector<TileMemory> tile_memory(const codegen::low::LowProgram& program);

/// Writes the report of `lowered` and its tile program `program`: the estimated cost of every
/// graph operation (its kernel or repeat and the conversions made for it) and the total, the
/// number of conversions, the traffic of every exchange phase and the memory of every tile.
/// When `residency` (the mode `program` was lowered with) is given, a line after the phases
/// names it with the copies and bytes moved and their lower bound
/// (`codegen::low::exchange_lower_bound`).
void report(std::ostream& out, const codegen::mid::MidGraph& lowered,
            const codegen::low::LowProgram& program,
            std::optional<codegen::low::Residency> residency = std::nullopt);

}  // namespace vorn::vornc
