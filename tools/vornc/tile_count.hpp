// Compiling a model for another tile count than the one its input formats were written for.
#pragma once

#include <cstdint>
#include <optional>

#include "vorn/codegen/mid/layout.hpp"

namespace vorn::vornc {

/// `layout`, written for `from` tiles, spread over `to` tiles instead: a named layout
/// (`row_sharded`, `head_sharded`, replicated, `amp_left`, `amp_right`, `amp_output`) becomes
/// the same named layout for `to`; any other tiling has its one tile-spreading factor (the
/// replicas, or the partitions of its one axis split over the tiles) replaced. Nothing when
/// the tiling is not for `from` tiles or spreads them over several factors, where no single
/// spread over `to` tiles follows from it. Other fields are kept.
[[nodiscard]] std::optional<codegen::mid::Layout> retarget(const codegen::mid::Layout& layout,
                                                           std::uint16_t from, std::uint16_t to);

}  // namespace vorn::vornc
