// Read regions: per-axis read rules of each operation input, and the region of one run.
#include "read_region.hpp"

#include <algorithm>
#include <limits>
#include <optional>

#include "vorn/support/print.hpp"
#include "vorn/support/tagged.hpp"

namespace vorn::codegen::low::detail {
namespace {

using Rule = AxisRead::Rule;

AxisRead follow(std::size_t output_axis, std::uint32_t padded) {
  return AxisRead{Rule::FollowOutput, static_cast<std::uint16_t>(output_axis), padded};
}
AxisRead every(std::uint32_t extent) {
  return AxisRead{Rule::Every, 0, extent};
}

InputRead whole(std::span<const std::uint32_t> padded) {
  InputRead read;
  read.axes.reserve(padded.size());
  for (const std::uint32_t extent : padded) read.axes.push_back(every(extent));
  return read;
}

// Appends the rules of input axes [0, input_end), broadcast against output axes
// [0, output_end) aligned at their ends. False when the axes cannot be broadcast.
bool append_broadcast(std::span<const std::uint32_t> output, std::size_t output_end,
                      std::span<const std::uint32_t> input, std::size_t input_end,
                      std::span<const std::uint32_t> padded, InputRead& read) {
  if (input_end > output_end) return false;
  for (std::size_t axis = 0; axis < input_end; ++axis) {
    const std::size_t output_axis = output_end - input_end + axis;
    const std::uint32_t extent = input[axis];
    const std::uint32_t target = output[output_axis];
    if (extent == target) {
      read.axes.push_back(follow(output_axis, padded[axis]));
    } else if (extent == 1) {
      read.axes.push_back(AxisRead{Rule::First, 0, 0});
    } else if (extent == 0 && target == 1) {
      // An empty axis broadcast to 1: the input has no element to read.
      read.axes.push_back(every(padded[axis]));
    } else {
      return false;
    }
  }
  return true;
}

// How the two matrix axes of an operand are read: each follows the given output axis (whose
// extent it must have) or, when none is given, is read at every index.
struct MatrixRead {
  std::optional<std::size_t> rows_follow;
  std::optional<std::size_t> columns_follow;
};

// Appends the rules of a matrix operand: batch axes broadcast against the output's batch,
// then the two matrix axes. False when the operand does not fit.
bool append_matrix(std::span<const std::uint32_t> output, std::span<const std::uint32_t> input,
                   std::span<const std::uint32_t> padded, MatrixRead matrix, InputRead& read) {
  if (output.size() < 2 || input.size() < 2) return false;
  const std::size_t rank = input.size();
  if (!append_broadcast(output, output.size() - 2, input, rank - 2, padded, read)) return false;
  const std::optional<std::size_t> follows[2] = {matrix.rows_follow, matrix.columns_follow};
  for (std::size_t k = 0; k < 2; ++k) {
    const std::size_t axis = rank - 2 + k;
    if (!follows[k]) {
      read.axes.push_back(every(padded[axis]));
    } else if (input[axis] == output[*follows[k]]) {
      read.axes.push_back(follow(*follows[k], padded[axis]));
    } else {
      return false;
    }
  }
  return true;
}

// Appends the rules of a kernel input; false when the input does not fit the kernel.
bool append_kernel_read(const mid::MidKernel& kernel, std::size_t position,
                        std::span<const std::uint32_t> output, std::span<const std::uint32_t> input,
                        std::span<const std::uint32_t> padded, InputRead& read) {
  using K = mid::MidKernel;
  // The output's row and column axes (append_matrix rejects an output of rank below 2).
  const std::size_t columns = output.size() < 2 ? 0 : output.size() - 1;
  const std::size_t rows = columns == 0 ? 0 : columns - 1;
  const auto matrix = [&](MatrixRead rule) {
    return append_matrix(output, input, padded, rule, read);
  };
  const auto pointwise = [&] {
    return append_broadcast(output, output.size(), input, input.size(), padded, read);
  };
  return kernel.visit(support::overloaded{
      [&](const K::Gemm&) {
        if (position >= 2) return false;
        return matrix(position == 0 ? MatrixRead{rows, std::nullopt}
                                    : MatrixRead{std::nullopt, columns});
      },
      [&](const K::Gelu&) { return position < 1 && pointwise(); },
      [&](const K::Add&) { return position < 2 && pointwise(); },
      [&](const K::FlashAttention&) {
        if (position >= 3) return false;
        const MatrixRead rules[3] = {MatrixRead{rows, std::nullopt},
                                     MatrixRead{std::nullopt, std::nullopt},
                                     MatrixRead{std::nullopt, columns}};
        return matrix(rules[position]);
      },
  });
}

}  // namespace

InputRead plan_input_read(const LowKernel& kernel, std::size_t position,
                          std::span<const std::uint32_t> output,
                          std::span<const std::uint32_t> input,
                          std::span<const std::uint32_t> padded) {
  // Output axes are named by 16-bit indices; shard extents never exceed that rank.
  if (input.size() != padded.size() ||
      output.size() > std::size_t{std::numeric_limits<std::uint16_t>::max()} + 1) {
    return whole(padded);
  }
  InputRead read;
  read.axes.reserve(input.size());
  using L = LowKernel;
  const bool fits = kernel.visit(support::overloaded{
      [&](const L::Kernel& k) {
        return append_kernel_read(k.kernel, position, output, input, padded, read);
      },
      // Casts and rearrangements keep the shape: each element reads its own.
      [&](const L::Cast&) {
        return position == 0 &&
               append_broadcast(output, output.size(), input, input.size(), padded, read);
      },
      [&](const L::Rearrange&) {
        return position == 0 &&
               append_broadcast(output, output.size(), input, input.size(), padded, read);
      },
  });
  return fits ? read : whole(padded);
}

bool read_region(const InputRead& read, std::span<const ShardExtent> output,
                 std::vector<IndexRange>& region) {
  for (const ShardExtent& extent : output) {
    if (extent.logical_end == extent.start) return false;
  }
  region.resize(read.axes.size());
  for (std::size_t axis = 0; axis < read.axes.size(); ++axis) {
    const AxisRead& rule = read.axes[axis];
    IndexRange& range = region[axis];
    switch (rule.rule) {
      case Rule::FollowOutput: {
        // The kernel computes the output shard's padding too, from the input's padding.
        const ShardExtent& extent = output[rule.output_axis];
        range = IndexRange{extent.start, std::min(extent.physical_end, rule.extent)};
        break;
      }
      case Rule::First:
        range = IndexRange{0, 1};
        break;
      case Rule::Every:
        range = IndexRange{0, rule.extent};
        break;
    }
    if (range.empty()) return false;
  }
  return true;
}

std::ostream& operator<<(std::ostream& out, const IndexRange& range) {
  return out << range.begin << ".." << range.end;
}

std::ostream& operator<<(std::ostream& out, const AxisRead& read) {
  switch (read.rule) {
    case Rule::FollowOutput:
      return out << "output axis " << read.output_axis << " within 0.." << read.extent;
    case Rule::First:
      return out << "first";
    case Rule::Every:
      return out << "every 0.." << read.extent;
  }
  return out << "AxisRead(" << static_cast<int>(read.rule) << ')';
}

std::ostream& operator<<(std::ostream& out, const InputRead& read) {
  return support::print_list(out, read.axes);
}

}  // namespace vorn::codegen::low::detail
