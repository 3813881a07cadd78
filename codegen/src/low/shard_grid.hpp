// ShardGrid: which canonical shards of a value hold the elements of a region.
#pragma once

#include <cstdint>
#include <expected>
#include <span>
#include <vector>

#include "read_region.hpp"
#include "vorn/codegen/low/low_lowering_error.hpp"
#include "vorn/codegen/mid/tensor_type.hpp"

namespace vorn::codegen::low::detail {

/// How the canonical shards of one value cut its padded index space, as `shard_extents`
/// cuts it: answers which tiles hold a region without looking at every shard.
class ShardGrid {
 public:
  /// The grid of `tensor_type`'s tiling. Errors: `Layout` when the layout does not fit the
  /// shape, `IdOverflow` when a coordinate stride exceeds 32 bits.
  [[nodiscard]] static std::expected<ShardGrid, LowLoweringError> create(
      const mid::TensorType& tensor_type);

  /// The padded extents of the value.
  [[nodiscard]] std::span<const std::uint32_t> padded() const noexcept { return padded_; }

  /// Writes to `tiles`, in ascending order, the tiles whose canonical shards hold elements
  /// of `region` (one range per axis, inside the padded extents). Of shards with equal
  /// extents (replicas) it names one: the one whose replica index is `tile`'s, so that a
  /// tile holding the part reads its own shard. An empty region names no tile.
  void select(std::span<const IndexRange> region, std::uint16_t tile,
              std::vector<std::uint16_t>& tiles) const;

 private:
  // One tiled axis: how its padded extent is cut and how many tiles a coordinate step spans.
  struct Cut {
    std::size_t axis;
    std::uint32_t block_size;
    std::uint32_t stride;
    std::uint32_t short_size;  // blocks of the shorter parts
    std::uint32_t long_parts;  // the first parts, which hold one block more
  };

  // The coordinate of the part that holds `index`, which lies inside the padded extent.
  [[nodiscard]] static std::uint32_t coordinate(const Cut& cut, std::uint32_t index) noexcept;

  // Appends the tiles of cuts [0, cut_count) inside `region`, each offset by `base`.
  void enumerate(std::span<const IndexRange> region, std::size_t cut_count, std::uint32_t base,
                 std::vector<std::uint16_t>& tiles) const;

  ShardGrid() = default;

  std::uint16_t replicas_ = 1;
  std::vector<Cut> cuts_;  // in the tiling's list order: the first one varies fastest
  std::vector<std::uint32_t> padded_;
};

}  // namespace vorn::codegen::low::detail
