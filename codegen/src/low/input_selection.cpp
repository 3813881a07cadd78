// InputSelection: read rules and shard grid of one operation input.
#include "input_selection.hpp"

#include <algorithm>

#include "vorn/support/try.hpp"

namespace vorn::codegen::low::detail {

std::expected<InputSelection, LowLoweringError> InputSelection::create(
    const LowKernel& kernel, std::size_t position, const mid::TensorType& output,
    const mid::TensorType& input) {
  VORN_TRY(ShardGrid grid, ShardGrid::create(input));
  InputRead read = plan_input_read(kernel, position, output.shape.dimensions,
                                   input.shape.dimensions, grid.padded());
  return InputSelection(std::move(read), std::move(grid));
}

void InputSelection::select(std::span<const ShardExtent> output, std::uint16_t tile,
                            std::vector<std::uint16_t>& tiles) {
  if (read_region(read_, output, region_)) {
    grid_.select(region_, tile, tiles);
    return;
  }
  tiles.clear();
  // A run with logical elements to compute that reads nothing of the input reads an input
  // without elements: its own shard holds all of them, and tells the kernel the input.
  const bool computes = std::ranges::all_of(
      output, [](const ShardExtent& extent) { return extent.logical_end > extent.start; });
  if (computes) tiles.push_back(tile);
}

}  // namespace vorn::codegen::low::detail
