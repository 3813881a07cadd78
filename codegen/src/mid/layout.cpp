// The named layouts and the validation and padding of a shape under a layout.
#include "vorn/codegen/mid/layout.hpp"

#include "padding.hpp"
#include "vorn/support/arithmetic.hpp"
#include "vorn/support/try.hpp"

namespace vorn::codegen::mid {
namespace {

using Axis = TensorAxis;

// This builds a layout with the given order and per-axis tilings. The second field of the tiling
// is fixed at 1, and the memory class defaults to Vorn21Standard.
Layout standard(ElementOrder order, std::uint16_t tile_count, std::vector<AxisTiling> axes,
                MemoryClass memory_class = MemoryClass::Vorn21Standard) {
  return Layout{order, TensorTiling{tile_count, 1, std::move(axes)}, memory_class};
}

}  // namespace

Layout Layout::row_major(TensorTiling tiling) {
  return Layout{ElementOrder::RowMajor{}, std::move(tiling), MemoryClass::Vorn21Standard};
}

// Row sharding splits the second-to-last axis over `tile_count`; head sharding splits the
// third-from-last axis.
Layout Layout::row_sharded(std::uint16_t tile_count) {
  return row_major(TensorTiling::sharded(Axis::FromEnd{2}, tile_count));
}

Layout Layout::head_sharded(std::uint16_t tile_count) {
  return row_major(TensorTiling::sharded(Axis::FromEnd{3}, tile_count));
}

// The second-to-last axis takes `tile_count` and rejects padding. The last axis takes `inner` and
// is padded with zeros.
Layout Layout::amp_left(std::uint16_t inner, std::uint16_t tile_count) {
  return standard(ElementOrder::Amp{AmpOrder::Left}, tile_count,
                  {AxisTiling{Axis::FromEnd{2}, tile_count, 1, Padding::Reject},
                   AxisTiling{Axis::FromEnd{1}, 1, inner, Padding::Zero}});
}

// Both axes are zero-padded here. The second-to-last axis takes `inner`, and the last takes
// `tile_count` with a fixed 16.
Layout Layout::amp_right(std::uint16_t inner, std::uint16_t tile_count) {
  return standard(ElementOrder::Amp{AmpOrder::Right}, tile_count,
                  {AxisTiling{Axis::FromEnd{2}, 1, inner, Padding::Zero},
                   AxisTiling{Axis::FromEnd{1}, tile_count, 16, Padding::Zero}});
}

// This follows amp_left's pattern with a fixed 16 on the last axis, and it alone uses the
// Vorn21Interleaved memory class.
Layout Layout::amp_output(std::uint16_t tile_count) {
  return standard(ElementOrder::Amp{AmpOrder::Output}, tile_count,
                  {AxisTiling{Axis::FromEnd{2}, tile_count, 1, Padding::Reject},
                   AxisTiling{Axis::FromEnd{1}, 1, 16, Padding::Zero}},
                  MemoryClass::Vorn21Interleaved);
}

std::expected<graph::TensorShape, LayoutError> Layout::padded_shape(
    const graph::TensorShape& shape) const {
  // The copy keeps the extent of every axis that pad_axes does not report. A padding error is
  // returned unchanged.
  graph::TensorShape padded = shape;
  detail::TiledAxes tiled(shape.rank());
  VORN_TRY_VOID(detail::pad_axes(
      tiling, shape, tiled,
      [&](std::size_t index, std::uint32_t extent) { padded.dimensions[index] = extent; }));
  return padded;
}

namespace detail {

bool fits(const Layout& layout, const graph::TensorShape& shape) {
  TiledAxes tiled(shape.rank());
  // The sink does nothing, so a shape fits exactly when padding succeeds.
  return pad_axes(layout.tiling, shape, tiled, [](std::size_t, std::uint32_t) {}).has_value();
}

std::optional<std::uint64_t> padded_elements(const Layout& layout,
                                             const graph::TensorShape& shape) {
  // A saturating product does not depend on the order of its factors: it is 0 when one of
  // them is, else the exact product capped at the largest count.
  std::uint64_t product = 1;
  TiledAxes tiled(shape.rank());
  // Padded extents of tiled axes are multiplied first; the loop below then adds the untiled axes
  // from the original shape. For a [3, 5] shape whose last axis pad_axes reports as 16, the
  // product is 16, then 48.
  const auto padded = pad_axes(layout.tiling, shape, tiled, [&](std::size_t, std::uint32_t extent) {
    product = support::saturating_mul<std::uint64_t>(product, extent);
  });
  if (!padded) return std::nullopt;
  for (std::size_t index = 0; index < shape.rank(); ++index) {
    if (!tiled.contains(index)) {
      product = support::saturating_mul<std::uint64_t>(product, shape.dimensions[index]);
    }
  }
  return product;
}

std::optional<std::uint32_t> padded_extent(const Layout& layout, const graph::TensorShape& shape,
                                           std::size_t index) {
  // `index` must be below the rank, since the dimension is read before padding. The unpadded
  // extent is returned unless pad_axes reports that axis.
  std::uint32_t extent = shape.dimensions[index];
  TiledAxes tiled(shape.rank());
  const auto padded =
      pad_axes(layout.tiling, shape, tiled, [&](std::size_t axis, std::uint32_t padded_extent) {
        if (axis == index) extent = padded_extent;
      });
  if (!padded) return std::nullopt;
  return extent;
}

}  // namespace detail

std::ostream& operator<<(std::ostream& out, MemoryClass memory_class) {
  switch (memory_class) {
    case MemoryClass::Vorn21Standard:
      return out << "Vorn21Standard";
    case MemoryClass::Vorn21Interleaved:
      return out << "Vorn21Interleaved";
  }
  // A value outside the two named enumerators prints as MemoryClass followed by its number in
  // parentheses.
  return out << "MemoryClass(" << static_cast<int>(memory_class) << ')';
}

std::ostream& operator<<(std::ostream& out, const Layout& layout) {
  // The order and memory class are separated by spaces, and the tiling follows in braces.
  return out << layout.order << ' ' << layout.memory_class << " {" << layout.tiling << '}';
}

}  // namespace vorn::codegen::mid
