// InputSelection: read rules and shard grid of one operation input.
#include "input_selection.hpp"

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
  if (!read_region(read_, output, region_)) {
    tiles.clear();
    return;
  }
  grid_.select(region_, tile, tiles);
}

}  // namespace vorn::codegen::low::detail
