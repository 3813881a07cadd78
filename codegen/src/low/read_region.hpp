// Read regions: which indices of each input a kernel run reads to produce its output shard.
#pragma once

#include <compare>
#include <cstddef>
#include <cstdint>
#include <ostream>
#include <span>
#include <vector>

#include "vorn/codegen/low/kernel_run.hpp"
#include "vorn/codegen/low/shard_extent.hpp"

namespace vorn::codegen::low::detail {

/// The indices [begin, end) of one axis.
struct IndexRange {
  std::uint32_t begin;
  std::uint32_t end;

  [[nodiscard]] bool empty() const noexcept { return begin >= end; }
  auto operator<=>(const IndexRange&) const = default;
};

/// How the runs of one operation read one axis of an input, in the input's padded index space.
struct AxisRead {
  enum class Rule : std::uint8_t {
    /// The indices the output shard holds of output axis `output_axis` (the axes match),
    /// padding included, within the input's padded extent `extent`.
    FollowOutput,
    /// Index 0 only: an axis of extent 1 broadcast against the output.
    First,
    /// Every index [0, extent), padding included (an inner axis, or a whole operand).
    Every,
  };
  Rule rule;
  std::uint16_t output_axis;
  std::uint32_t extent;

  bool operator==(const AxisRead&) const = default;
};

/// How the runs of one operation read one input: one rule per axis of the input.
struct InputRead {
  std::vector<AxisRead> axes;

  bool operator==(const InputRead&) const = default;
};

/// How every run of `kernel` reads input `position`, whose logical and padded extents are
/// `input` and `padded`, when the operation's result has the logical extents `output`.
/// Element-wise kernels, casts and rearrangements follow the output through broadcasting
/// (aligned at the last axis: an axis of extent 1 reads index 0, an empty axis broadcast
/// to 1 reads nothing). `Gemm` reads the left operand's rows of the output rows and the
/// right operand's columns of the output columns, each with every inner index.
/// `FlashAttention` reads the query's rows of the output rows with every head index, every
/// key element of its batch, and every value row of the output columns. Batch axes follow
/// the output through broadcasting. An input whose extents do not fit these rules (a
/// position the kernel does not have, or shapes the kernel does not accept) is read whole.
[[nodiscard]] InputRead plan_input_read(const LowKernel& kernel, std::size_t position,
                                        std::span<const std::uint32_t> output,
                                        std::span<const std::uint32_t> input,
                                        std::span<const std::uint32_t> padded);

/// Writes to `region` (one range per axis of the input, in its padded index space) the
/// indices that the run producing the output shard with extents `output` reads under
/// `read`. A followed axis reads the output shard's range with its padding, cut at the
/// input's padded extent: the padded elements it reaches lie in the shards that hold the
/// logical elements next to them. Returns false, leaving `region` unspecified, when it
/// reads nothing: the output shard holds no logical element, or some axis range is empty.
[[nodiscard]] bool read_region(const InputRead& read, std::span<const ShardExtent> output,
                               std::vector<IndexRange>& region);

/// `0..4`.
std::ostream& operator<<(std::ostream& out, const IndexRange& range);
/// `output axis 1 within 0..16`, `first` or `every 0..8`.
std::ostream& operator<<(std::ostream& out, const AxisRead& read);
/// `[output axis 0, every 0..16]`.
std::ostream& operator<<(std::ostream& out, const InputRead& read);

}  // namespace vorn::codegen::low::detail
