// The contents of shards: their boxes, reading, writing and copying.
#include "src/sim/shard_store.hpp"

#include <algorithm>
#include <cstddef>
#include <limits>
#include <sstream>
#include <string>

#include "vorn/codegen/sim/rounding.hpp"

namespace vorn::codegen::sim::detail {
namespace {

// Marks elements read from a shard that holds nothing.
constexpr float nothing = std::numeric_limits<float>::quiet_NaN();

}  // namespace

// Builds one geometry per shard, in program order, and leaves every `data_` entry empty, meaning
// the shard holds nothing. The first shard whose extents do not fit stops creation with
// `Malformed`.
std::expected<ShardStore, SimError> ShardStore::create(const low::LowProgram& program) {
  ShardStore store(program);
  store.geometry_.reserve(program.shards.size());
  store.data_.resize(program.shards.size());
  for (const low::LowShard& shard : program.shards) {
    const graph::TensorShape& shape = shard.tensor_type.shape;
    // A rank mismatch ends the loop before `shard.extents[axis]` is indexed.
    bool fits = shard.extents.size() == shape.rank();
    Geometry geometry;
    for (std::size_t axis = 0; fits && axis < shape.rank(); ++axis) {
      const low::ShardExtent& extent = shard.extents[axis];
      // A logical end beyond the axis dimension is allowed only when the range is empty, i.e. it
      // equals `start`.
      fits = extent.axis == axis && extent.start <= extent.logical_end &&
             extent.logical_end <= extent.physical_end &&
             (extent.logical_end <= shape.dimensions[axis] ||
              extent.logical_end == extent.start);
      geometry.logical.start.push_back(extent.start);
      geometry.logical.end.push_back(extent.logical_end);
      geometry.physical_end.push_back(extent.physical_end);
    }
    if (!fits) {
      std::ostringstream message;
      // Shards are pushed in order, so the shard being checked has id `geometry_.size()`.
      message << "shard " << low::LowShardId{static_cast<std::uint32_t>(store.geometry_.size())} << " has extents that do not fit its shape "
              << shape;
      return std::unexpected(SimError::Malformed{std::move(message).str()});
    }
    geometry.dense = row_major_strides(shape);
    geometry.strides.assign(shape.rank(), 1);
    geometry.size = 1;
    // Physical strides run from the last axis outward and span logical start to physical end. For
    // example, extents of 0..4 and 0..6 give strides {6, 1} and a size of 24.
    for (std::size_t axis = shape.rank(); axis > 0; --axis) {
      geometry.strides[axis - 1] = geometry.size;
      geometry.size *= geometry.physical_end[axis - 1] - geometry.logical.start[axis - 1];
    }
    store.geometry_.push_back(std::move(geometry));
  }
  return store;
}

// The last axis is contiguous in both the physical and the dense layouts, so each prefix of the
// first rank-1 indices produces a single run. A rank-0 shard produces a single run of one element
// at offset 0.
template <class Visit>
void ShardStore::for_each_run(low::LowShardId id, Visit&& visit) const {
  const Geometry& geometry = geometry_[id.index()];
  const graph::TensorShape& shape = shard(id).tensor_type.shape;
  const std::size_t rank = shape.rank();
  if (rank == 0) {
    visit(std::uint64_t{0}, std::uint64_t{0}, std::uint64_t{1});
    return;
  }
  const Box& box = geometry.logical;
  const std::uint32_t start = box.start[rank - 1];
  const std::uint32_t end = box.end[rank - 1];
  // An empty last-axis range gives no runs at all, so the shard has no logical elements to visit.
  if (start >= end) return;
  for_each_index(box, rank - 1, [&](std::span<const std::uint32_t> prefix) {
    std::uint64_t physical = 0;
    for (std::size_t axis = 0; axis < prefix.size(); ++axis) {
      physical += (prefix[axis] - box.start[axis]) * geometry.strides[axis];
    }
    // Physical offsets are measured from the box's logical start, which sits at offset 0 of the
    // physical buffer.
    visit(physical, offset(prefix, geometry.dense) + start, std::uint64_t{end - start});
  });
}

void ShardStore::read_into(low::LowShardId id, std::span<float> dense) const {
  read(id, data_[id.index()], dense);
}

void ShardStore::read(low::LowShardId id, const std::vector<float>& data,
                      std::span<float> dense) const {
  for_each_run(id, [&](std::uint64_t physical, std::uint64_t logical, std::uint64_t length) {
    float* target = dense.data() + logical;
    // A shard that holds nothing fills its logical positions with NaN; the other positions of
    // `dense` are left as they are.
    if (data.empty()) {
      std::fill_n(target, length, nothing);
    } else {
      std::copy_n(data.data() + physical, length, target);
    }
  });
}

void ShardStore::write_box(low::LowShardId id, std::span<const float> values) {
  std::vector<float>& data = data_[id.index()];
  // The buffer is resized to the physical size and zeroed first, so padding reads as zero.
  // `values` is consumed run by run in the box's row-major order.
  data.assign(geometry_[id.index()].size, 0.0F);
  const float* next = values.data();
  for_each_run(id, [&](std::uint64_t physical, std::uint64_t, std::uint64_t length) {
    std::copy_n(next, length, data.data() + physical);
    next += length;
  });
}

// Unlike `write_box`, this indexes `dense` by each element's position in the whole value and
// rounds it to the shard's precision.
void ShardStore::write_rounded(low::LowShardId id, std::span<const float> dense) {
  std::vector<float>& data = data_[id.index()];
  data.assign(geometry_[id.index()].size, 0.0F);
  const mid::Precision& precision = shard(id).tensor_type.format.precision;
  for_each_run(id, [&](std::uint64_t physical, std::uint64_t logical, std::uint64_t length) {
    for (std::uint64_t i = 0; i < length; ++i) {
      data[physical + i] = round_to(precision, dense[logical + i]);
    }
  });
}

std::expected<void, SimError> ShardStore::copy(low::LowShardId to, low::LowShardId from) {
  // Copying a shard onto itself changes nothing.
  if (to == from) return {};
  return restore(to, from, data_[from.index()]);
}

std::expected<void, SimError> ShardStore::restore(low::LowShardId to, low::LowShardId from,
                                                  const std::vector<float>& contents) {
  const low::LowShard& target = shard(to);
  const low::LowShard& source = shard(from);
  if (target.tensor_type.shape != source.tensor_type.shape) {
    std::ostringstream message;
    message << "shard " << to << " of shape " << target.tensor_type.shape << " receives shard "
            << from << " of shape " << source.tensor_type.shape;
    return std::unexpected(SimError::Malformed{std::move(message).str()});
  }
  // Empty contents make the target hold nothing as well.
  if (contents.empty()) {
    data_[to.index()].clear();
  } else if (target.extents == source.extents &&
             target.tensor_type.format.precision == source.tensor_type.format.precision) {
    data_[to.index()] = contents;
  } else {
    // Through the logical elements: a change of layout or precision.
    scratch_.assign(source.tensor_type.shape.elements(), nothing);
    read(from, contents, scratch_);
    write_rounded(to, scratch_);
  }
  return {};
}

}  // namespace vorn::codegen::sim::detail
