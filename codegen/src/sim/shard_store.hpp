// ShardStore, the contents of every shard of a tile program while it is simulated.
#pragma once

#include <cstdint>
#include <expected>
#include <span>
#include <vector>

#include "src/sim/box.hpp"
#include "vorn/codegen/low/low_program.hpp"
#include "vorn/codegen/sim/sim_error.hpp"

namespace vorn::codegen::sim::detail {

/// The physical box of every shard of a program, padding included, and what it holds. A
/// shard holds nothing until it is first written; its elements then read as NaN.
class ShardStore {
 public:
  /// The store of `program`'s shards, all holding nothing. `Malformed` for a shard whose
  /// extents do not fit its shape (one per axis in axis order, start <= logical end <=
  /// physical end, the logical end within the extent unless the range is empty).
  [[nodiscard]] static std::expected<ShardStore, SimError> create(const low::LowProgram& program);

  /// True when `shard` is a shard of the program.
  [[nodiscard]] bool exists(low::LowShardId shard) const {
    return shard.index() < geometry_.size();
  }

  [[nodiscard]] const low::LowShard& shard(low::LowShardId id) const {
    return (*shards_)[id.index()];
  }
  /// The logical indices the shard holds.
  [[nodiscard]] const Box& logical_box(low::LowShardId id) const {
    return geometry_[id.index()].logical;
  }

  /// Writes the shard's logical elements into `dense`, a row-major tensor of the shard's
  /// value shape: NaN when the shard holds nothing.
  void read_into(low::LowShardId id, std::span<float> dense) const;
  /// Sets the shard's logical elements to `values` (row-major over its logical box), its
  /// padding to zero.
  void write_box(low::LowShardId id, std::span<const float> values);
  /// Sets the shard from `dense`, a row-major tensor of its value shape, each element
  /// rounded to the shard's precision.
  void write_rounded(low::LowShardId id, std::span<const float> dense);
  /// Sets shard `to` to what `from` holds, rounded to the precision of `to`. The shards may
  /// differ in layout; `Malformed` when they belong to values of different shapes.
  [[nodiscard]] std::expected<void, SimError> copy(low::LowShardId to, low::LowShardId from);
  /// The shard's current contents (empty when it holds nothing), for `restore`.
  [[nodiscard]] const std::vector<float>& contents(low::LowShardId id) const {
    return data_[id.index()];
  }
  /// Sets shard `to` to `contents`, taken earlier from shard `from`, as `copy` would.
  [[nodiscard]] std::expected<void, SimError> restore(low::LowShardId to, low::LowShardId from,
                                                      const std::vector<float>& contents);

 private:
  struct Geometry {
    Box logical;
    std::vector<std::uint32_t> physical_end;
    std::vector<std::uint64_t> strides;  // of the physical box
    std::vector<std::uint64_t> dense;    // of the value's logical shape
    std::uint64_t size = 0;              // elements of the physical box
  };

  explicit ShardStore(const low::LowProgram& program) : shards_(&program.shards) {}

  // Calls visit(physical offset, dense offset, length) for each run of logical elements
  // along the last axis (one element for a rank-0 shard).
  template <class Visit>
  void for_each_run(low::LowShardId id, Visit&& visit) const;
  // `read_into` of `data`, contents laid out as shard `id`'s.
  void read(low::LowShardId id, const std::vector<float>& data, std::span<float> dense) const;

  const std::vector<low::LowShard>* shards_;
  std::vector<Geometry> geometry_;
  std::vector<std::vector<float>> data_;
  std::vector<float> scratch_;
};

}  // namespace vorn::codegen::sim::detail
