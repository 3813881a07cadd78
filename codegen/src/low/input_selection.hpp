// InputSelection: which canonical shards of one input each run of an operation reads.
#pragma once

#include <cstddef>
#include <cstdint>
#include <expected>
#include <span>
#include <vector>

#include "read_region.hpp"
#include "shard_grid.hpp"
#include "vorn/codegen/low/kernel_run.hpp"
#include "vorn/codegen/low/low_lowering_error.hpp"
#include "vorn/codegen/mid/tensor_type.hpp"

namespace vorn::codegen::low::detail {

/// The read rules of one input of an operation together with the grid of the input's
/// shards: for each output shard, the tiles whose canonical shards the run must read.
class InputSelection {
 public:
  /// The selection for input `position`, of type `input`, of an operation of `kernel` whose
  /// result has type `output`. Errors: those of `ShardGrid::create` for the input.
  [[nodiscard]] static std::expected<InputSelection, LowLoweringError> create(
      const LowKernel& kernel, std::size_t position, const mid::TensorType& output,
      const mid::TensorType& input);

  /// Writes to `tiles`, ascending, the tiles of the input's canonical shards that the run on
  /// `tile` producing the output shard with extents `output` reads (see `read_region` and
  /// `ShardGrid::select`): none when the output shard holds no logical element, and `tile`
  /// alone for an input without elements.
  void select(std::span<const ShardExtent> output, std::uint16_t tile,
              std::vector<std::uint16_t>& tiles);

 private:
  InputSelection(InputRead read, ShardGrid grid) : read_(std::move(read)), grid_(std::move(grid)) {}

  InputRead read_;
  ShardGrid grid_;
  std::vector<IndexRange> region_;  // reused by every run
};

}  // namespace vorn::codegen::low::detail
