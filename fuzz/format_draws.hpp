// Shapes, counts, formats and kernel candidates drawn from fuzz input: mostly values that
// fit together, sometimes the extremes of every field.
#pragma once

#include <fuzzer/FuzzedDataProvider.h>

#include <algorithm>
#include <array>
#include <cstddef>
#include <cstdint>
#include <limits>
#include <utility>
#include <vector>

#include "vorn/codegen/graph/tensor_shape.hpp"
#include "vorn/codegen/mid.hpp"

namespace vorn::fuzz {

/// The nesting of the deepest chain of repeats drawn, graph or mid-level.
inline constexpr std::size_t max_chain = 10000;

/// The depth of a chain of nested repeats: mostly 1 to 4, now and then up to `max_chain`,
/// deep chains rarer the deeper they are.
inline std::size_t draw_nesting(FuzzedDataProvider& in) {
  // Fifteen in sixteen draws give 1 to 4. Otherwise a limit of 2^k, for k from 0 to 14, caps the
  // depth, clamped to max_chain; k = 14 gives 16384, clamped to 10000. A depth above 4096 needs k
  // of at least 12.
  if (in.ConsumeIntegralInRange(0, 15) != 0) return in.ConsumeIntegralInRange<std::size_t>(1, 4);
  const std::size_t limit = std::min(max_chain, std::size_t{1} << in.ConsumeIntegralInRange(0, 14));
  return in.ConsumeIntegralInRange<std::size_t>(1, limit);
}

/// Mostly a small extent, sometimes 0, a power of two or any 32-bit number.
inline std::uint32_t draw_extent(FuzzedDataProvider& in) {
  // The default case, 12 of the 16 draws, picks from this table.
  static constexpr std::array<std::uint32_t, 8> small = {1, 2, 3, 4, 8, 16, 32, 64};
  // Case 0 gives zero, case 1 the largest 32-bit value, case 2 any value, and case 3 a power of
  // two up to 2^31.
  switch (in.ConsumeIntegralInRange(0, 15)) {
    case 0:
      return 0;
    case 1:
      return std::numeric_limits<std::uint32_t>::max();
    case 2:
      return in.ConsumeIntegral<std::uint32_t>();
    case 3:
      return std::uint32_t{1} << in.ConsumeIntegralInRange(0, 31);
    default:
      return in.PickValueInArray(small);
  }
}

/// Mostly one to three axes, sometimes none or up to six.
inline codegen::graph::TensorShape draw_fresh_shape(FuzzedDataProvider& in) {
  // One in eight shapes get rank 0 to 6, including an empty extent list; the rest get rank 1 to 3.
  const std::size_t rank = in.ConsumeIntegralInRange(0, 7) == 0
                               ? in.ConsumeIntegralInRange<std::size_t>(0, 6)
                               : in.ConsumeIntegralInRange<std::size_t>(1, 3);
  std::vector<std::uint32_t> extents;
  for (std::size_t axis = 0; axis < rank; ++axis) extents.push_back(draw_extent(in));
  return codegen::graph::TensorShape(std::move(extents));
}

/// A count of list entries as a caller may claim it: small, or near the top of the range.
inline std::size_t draw_size(FuzzedDataProvider& in) {
  // Case 0 gives one of the four largest size_t values (top minus 0 to 3), so sums with it
  // overflow. Case 1 gives any value, and cases 2 to 5 give 0 to 3.
  constexpr std::size_t top = std::numeric_limits<std::size_t>::max();
  switch (in.ConsumeIntegralInRange(0, 5)) {
    case 0:
      return top - in.ConsumeIntegralInRange<std::size_t>(0, 3);
    case 1:
      return in.ConsumeIntegral<std::size_t>();
    default:
      return in.ConsumeIntegralInRange<std::size_t>(0, 3);
  }
}

inline codegen::mid::Precision draw_precision(FuzzedDataProvider& in) {
  using codegen::mid::Precision;
  // Half the draws give F16 and a quarter F32. The last quarter give F8F143 with any signed byte.
  switch (in.ConsumeIntegralInRange(0, 3)) {
    case 0:
      return Precision::F8F143{in.ConsumeIntegral<std::int8_t>()};
    case 1:
      return Precision::F32{};
    default:
      return Precision::F16{};
  }
}

/// Mostly `tiles`, sometimes another tile count.
inline std::uint16_t draw_tile_count(FuzzedDataProvider& in, std::uint16_t tiles) {
  // Three in four draws return tiles unchanged; the rest give 0 to 64 or any 16-bit count.
  switch (in.ConsumeIntegralInRange(0, 7)) {
    case 0:
      return in.ConsumeIntegralInRange<std::uint16_t>(0, 64);
    case 1:
      return in.ConsumeIntegral<std::uint16_t>();
    default:
      return tiles;
  }
}

/// One of the named layouts, or any tiling with enumerators outside their declared cases
/// now and then.
inline codegen::mid::Layout draw_layout(FuzzedDataProvider& in, std::uint16_t tiles) {
  namespace mid = codegen::mid;
  const std::uint16_t t = draw_tile_count(in, tiles);
  // Half the layouts use 16 for inner, the rest any 16-bit value; only amp_left and amp_right take
  // it.
  const std::uint16_t inner = in.ConsumeBool() ? 16 : in.ConsumeIntegral<std::uint16_t>();
  // Cases 0 to 4 give named layouts, case 5 a tiling built field by field, and cases 6 and 7
  // row_sharded.
  switch (in.ConsumeIntegralInRange(0, 7)) {
    case 0:
      return mid::Layout::head_sharded(t);
    case 1:
      return mid::Layout::row_major(mid::TensorTiling::replicated(t));
    case 2:
      return mid::Layout::amp_left(inner, t);
    case 3:
      return mid::Layout::amp_right(inner, t);
    case 4:
      return mid::Layout::amp_output(t);
    case 5: {
      // Starts from row major over t tiles with one replica and no axes; the fields below override
      // it.
      mid::Layout layout = mid::Layout::row_major(mid::TensorTiling{t, 1, {}});
      if (in.ConsumeBool()) {
        layout.order = mid::ElementOrder::Amp{
            static_cast<mid::AmpOrder>(in.ConsumeIntegralInRange<std::uint8_t>(0, 3))};
      }
      layout.memory_class =
          static_cast<mid::MemoryClass>(in.ConsumeIntegralInRange<std::uint8_t>(0, 2));
      // Half the layouts keep the single replica; the rest take any 16-bit count, zero included.
      if (in.ConsumeBool()) layout.tiling.replicas = in.ConsumeIntegral<std::uint16_t>();
      // Zero to three axes are appended. The index is 0 to 4 half the time, otherwise any 16-bit
      // value, counted from the start or the end. Partitions equal t half the time, and the block
      // is 0 to 16 half the time.
      for (std::size_t axes = in.ConsumeIntegralInRange<std::size_t>(0, 3); axes > 0; --axes) {
        const std::uint16_t index = in.ConsumeBool()
                                        ? in.ConsumeIntegralInRange<std::uint16_t>(0, 4)
                                        : in.ConsumeIntegral<std::uint16_t>();
        const mid::TensorAxis axis = in.ConsumeBool()
                                         ? mid::TensorAxis(mid::TensorAxis::FromEnd{index})
                                         : mid::TensorAxis(mid::TensorAxis::FromStart{index});
        const std::uint16_t partitions = in.ConsumeBool() ? t : in.ConsumeIntegral<std::uint16_t>();
        const std::uint32_t block = in.ConsumeBool()
                                        ? in.ConsumeIntegralInRange<std::uint32_t>(0, 16)
                                        : in.ConsumeIntegral<std::uint32_t>();
        const auto padding =
            static_cast<mid::Padding>(in.ConsumeIntegralInRange<std::uint8_t>(0, 2));
        layout.tiling.axes.push_back(mid::AxisTiling{axis, partitions, block, padding});
      }
      return layout;
    }
    default:
      return mid::Layout::row_sharded(t);
  }
}

inline codegen::mid::TensorFormat draw_format(FuzzedDataProvider& in, std::uint16_t tiles) {
  // The precision is drawn before the layout, and both use the same tile count.
  codegen::mid::Precision precision = draw_precision(in);
  return codegen::mid::TensorFormat{std::move(precision), draw_layout(in, tiles)};
}

/// A candidate of any kernel with requirements, aliasing and memory relations drawn freely.
inline codegen::mid::KernelCandidate draw_candidate(FuzzedDataProvider& in, std::uint16_t tiles) {
  namespace mid = codegen::mid;
  // Gelu is the starting kernel and stays for the default case.
  mid::MidKernel kernel = mid::MidKernel::Gelu{};
  switch (in.ConsumeIntegralInRange(0, 3)) {
    case 0: {
      mid::Precision multiply = draw_precision(in);
      // Gemm gets a drawn multiplication precision and, with equal chance, F16 or F32
      // accumulation.
      kernel = mid::MidKernel::Gemm{std::move(multiply), in.ConsumeBool()
                                                             ? mid::AccumulationPrecision::F16
                                                             : mid::AccumulationPrecision::F32};
      break;
    }
    case 1:
      kernel = mid::MidKernel::Add{};
      break;
    case 2:
      kernel = mid::MidKernel::FlashAttention{mid::AccumulationPrecision::F32};
      break;
    default:
      break;
  }
  // Each call draws a fresh format and an alignment that is 8 half the time, otherwise any 32-bit
  // value. The last field is 0 half the time, otherwise any 32-bit value.
  auto requirement = [&] {
    mid::TensorFormat format = draw_format(in, tiles);
    const std::uint32_t alignment = in.ConsumeBool() ? 8 : in.ConsumeIntegral<std::uint32_t>();
    return mid::OperandRequirement{std::move(format), alignment,
                                   in.ConsumeBool() ? 0 : in.ConsumeIntegral<std::uint32_t>()};
  };
  std::vector<mid::OperandRequirement> inputs;
  // Zero to three input requirements are drawn first and the output requirement after them, so the
  // bytes are consumed in that order.
  for (std::size_t i = in.ConsumeIntegralInRange<std::size_t>(0, 3); i > 0; --i) {
    inputs.push_back(requirement());
  }
  mid::OperandRequirement output = requirement();
  mid::KernelCandidate candidate{std::move(kernel), std::move(inputs), std::move(output)};
  // Indices run up to 4 while a candidate has at most three inputs, so some indices name no input.
  auto index = [&] { return in.ConsumeIntegralInRange<std::uint16_t>(0, 4); };
  // One in four candidates must alias an input and one in four may alias two drawn indices, which
  // may be equal. The other half keep their default aliasing.
  switch (in.ConsumeIntegralInRange(0, 3)) {
    case 0:
      candidate = candidate.with_output_aliasing(mid::OutputAliasing::MustAliasInput{index()});
      break;
    case 1:
      candidate =
          candidate.with_output_aliasing(mid::OutputAliasing::MayAliasInputs{{index(), index()}});
      break;
    default:
      break;
  }
  if (in.ConsumeBool()) {
    // The relation lists the output first, then 0 to 3 inputs, which may repeat.
    std::vector<mid::MemoryOperand> operands{mid::MemoryOperand::Output{}};
    for (std::size_t i = in.ConsumeIntegralInRange<std::size_t>(0, 3); i > 0; --i) {
      operands.push_back(mid::MemoryOperand::Input{index()});
    }
    candidate = candidate.with_memory_relation(mid::MemoryRelation::DistinctElements{operands});
  }
  return candidate;
}

}  // namespace vorn::fuzz
