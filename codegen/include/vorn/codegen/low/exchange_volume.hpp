// What the exchange phases of a tile program move, and the least that any exchange could move.
#pragma once

#include <cstdint>
#include <ostream>

#include "vorn/codegen/low/low_program.hpp"

namespace vorn::codegen::low {

/// The copies that a program's exchange phases make and the bytes they move (each copy moves
/// its shard's padded elements). A repeat body's phases are counted once, not per iteration.
struct ExchangeVolume {
  std::uint64_t copies;
  std::uint64_t bytes;

  bool operator==(const ExchangeVolume&) const = default;
};

/// The copies and bytes of every transfer of `program`; destinations that name no shard of
/// the program are not counted. Sums saturate at the largest 64-bit number.
[[nodiscard]] ExchangeVolume exchange_volume(const LowProgram& program);

/// The fewest bytes that any exchange scheme moves for `program`'s kernel runs: the bytes of
/// the elements each run reads (its read region, padding on fully read axes included) that
/// its tile's own canonical shard of the value does not hold, each element counted once per
/// tile and region (the top-level lists, and each repeat body once). The same for a program
/// lowered with either residency. Operands and runs that name no shard of the program, or
/// whose extents do not fit their type, are skipped, and so are repeat bodies nested deeper
/// than `graph::max_repeat_nesting`. Sums saturate at the largest 64-bit number.
[[nodiscard]] std::uint64_t exchange_lower_bound(const LowProgram& program);

/// `12 copies, 384 bytes`.
std::ostream& operator<<(std::ostream& out, const ExchangeVolume& volume);

}  // namespace vorn::codegen::low
