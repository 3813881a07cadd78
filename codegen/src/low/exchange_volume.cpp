// exchange_volume and exchange_lower_bound: bytes moved by a program's copies and the least needed.
#include "vorn/codegen/low/exchange_volume.hpp"

#include <algorithm>
#include <limits>
#include <map>
#include <optional>
#include <span>
#include <vector>

#include "read_region.hpp"
#include "vorn/codegen/graph/limits.hpp"
#include "vorn/support/arithmetic.hpp"
#include "vorn/support/tagged.hpp"

namespace vorn::codegen::low {
namespace {

using detail::IndexRange;
using Box = std::vector<IndexRange>;

std::uint64_t add(std::uint64_t a, std::uint64_t b) {
  return support::saturating_add(a, b);
}
std::uint64_t mul(std::uint64_t a, std::uint64_t b) {
  return support::saturating_mul(a, b);
}

std::uint64_t shard_bytes(const LowShard& shard) {
  std::uint64_t elements = 1;
  for (const ShardExtent& extent : shard.extents) {
    elements = mul(elements, extent.physical_end - extent.start);
  }
  return mul(elements, shard.tensor_type.format.precision.bytes());
}

// The number of elements in the union of `boxes` on axes [axis, rank), sweeping one axis at a
// time between the boundaries of the boxes.
std::uint64_t union_elements(std::span<const Box* const> boxes, std::size_t axis) {
  if (boxes.empty()) return 0;
  const std::size_t rank = boxes.front()->size();
  if (boxes.size() == 1) {
    std::uint64_t elements = 1;
    for (std::size_t a = axis; a < rank; ++a) {
      elements = mul(elements, (*boxes[0])[a].end - (*boxes[0])[a].begin);
    }
    return elements;
  }
  if (axis == rank) return 1;
  std::vector<std::uint32_t> cuts;
  cuts.reserve(2 * boxes.size());
  for (const Box* box : boxes) {
    cuts.push_back((*box)[axis].begin);
    cuts.push_back((*box)[axis].end);
  }
  std::sort(cuts.begin(), cuts.end());
  cuts.erase(std::unique(cuts.begin(), cuts.end()), cuts.end());
  std::uint64_t elements = 0;
  std::vector<const Box*> covering;
  for (std::size_t k = 0; k + 1 < cuts.size(); ++k) {
    covering.clear();
    for (const Box* box : boxes) {
      if ((*box)[axis].begin <= cuts[k] && (*box)[axis].end >= cuts[k + 1]) {
        covering.push_back(box);
      }
    }
    elements = add(elements, mul(cuts[k + 1] - cuts[k], union_elements(covering, axis + 1)));
  }
  return elements;
}

// The boxes' elements that lie outside `held`.
std::uint64_t elements_outside(std::vector<Box>& boxes, const std::vector<ShardExtent>& held) {
  std::sort(boxes.begin(), boxes.end());
  boxes.erase(std::unique(boxes.begin(), boxes.end()), boxes.end());
  std::vector<const Box*> all;
  all.reserve(boxes.size());
  for (const Box& box : boxes) all.push_back(&box);
  // The parts of the boxes inside the held shard, which the union must not count.
  std::vector<Box> inside;
  for (const Box& box : boxes) {
    if (held.size() != box.size()) break;
    Box part(box.size());
    bool empty = false;
    for (std::size_t axis = 0; axis < box.size(); ++axis) {
      part[axis] = IndexRange{std::max(box[axis].begin, held[axis].start),
                              std::min(box[axis].end, held[axis].physical_end)};
      empty = empty || part[axis].empty();
    }
    if (!empty) inside.push_back(std::move(part));
  }
  std::vector<const Box*> held_parts;
  held_parts.reserve(inside.size());
  for (const Box& box : inside) held_parts.push_back(&box);
  return union_elements(all, 0) - union_elements(held_parts, 0);
}

// Walks the work lists of a program, region by region, and sums the bytes each tile must
// receive in each region.
class LowerBound {
 public:
  explicit LowerBound(const LowProgram& program) : program_(program) {
    const std::size_t tiles = program.tile_count;
    for (const LowShard& shard : program.shards) {
      const auto* value = shard.definition.get_if<ShardDefinition::Value>();
      if (value == nullptr || shard.tile >= tiles) continue;
      const std::size_t slot = std::size_t{value->value.index()} * tiles + shard.tile;
      // A canonical shard stands at its slot in a well-formed program, so the table never
      // needs to be longer than the shard list, whatever ids a hand-made program holds.
      if (slot >= program.shards.size()) continue;
      if (slot >= canonical_.size()) {
        canonical_.resize(std::min(slot + tiles, program.shards.size()), no_shard);
      }
      canonical_[slot] = shard.id.index();
    }
  }

  std::uint64_t total() {
    std::uint64_t bytes = 0;
    for (const TileWorkList& list : program_.tiles) bytes = add(bytes, region(list, 0));
    return bytes;
  }

 private:
  static constexpr std::uint32_t no_shard = std::numeric_limits<std::uint32_t>::max();

  struct Reads {
    const LowShard* held = nullptr;  // the tile's canonical shard of the value
    std::vector<Box> boxes;
  };

  const LowShard* shard(LowShardId id) const {
    return id.index() < program_.shards.size() ? &program_.shards[id.index()] : nullptr;
  }

  // The canonical shard that `id` is or copies.
  const LowShard* canonical_of(LowShardId id) const {
    const LowShard* found = shard(id);
    if (found == nullptr) return nullptr;
    if (const auto* copy = found->definition.get_if<ShardDefinition::ExchangeCopy>()) {
      found = shard(copy->source);
    }
    if (found == nullptr || !found->definition.is<ShardDefinition::Value>()) return nullptr;
    return found;
  }

  const LowShard* held_on(mid::MidValueId value, std::uint16_t tile) const {
    const std::size_t slot = std::size_t{value.index()} * program_.tile_count + tile;
    if (slot >= canonical_.size() || canonical_[slot] == no_shard) return nullptr;
    return &program_.shards[canonical_[slot]];
  }

  // `depth` counts the repeats around `list`; bodies nested deeper than the limit every stage
  // keeps to are not counted, so that a hand-made program cannot exhaust the stack.
  std::uint64_t region(const TileWorkList& list, std::size_t depth) {
    std::map<std::uint32_t, Reads> reads;  // by value
    std::uint64_t bytes = 0;
    for (const TileWork& work : list.work) {
      if (const auto* run = work.get_if<TileWork::Kernel>()) {
        add_reads(*run, list.tile, reads);
      } else if (const auto* repeat = work.get_if<TileWork::Repeat>()) {
        if (depth < graph::max_repeat_nesting) bytes = add(bytes, region(repeat->body, depth + 1));
      }
    }
    for (auto& [value, read] : reads) {
      const std::uint64_t elements = elements_outside(read.boxes, read.held->extents);
      bytes = add(bytes, mul(elements, read.held->tensor_type.format.precision.bytes()));
    }
    return bytes;
  }

  void add_reads(const KernelRun& run, std::uint16_t tile, std::map<std::uint32_t, Reads>& reads) {
    const LowShard* output = shard(run.output);
    if (output == nullptr || output->extents.size() != output->tensor_type.shape.rank()) return;
    for (std::size_t position = 0; position < run.inputs.size(); ++position) {
      const std::vector<LowShardId>& shards = run.inputs[position].shards;
      if (shards.empty()) continue;
      const LowShard* source = canonical_of(shards.front());
      if (source == nullptr) continue;
      const mid::MidValueId value = source->definition.get_if<ShardDefinition::Value>()->value;
      const LowShard* held = held_on(value, tile);
      if (held == nullptr) continue;
      const mid::TensorType& type = source->tensor_type;
      const auto padded = type.format.layout.padded_shape(type.shape);
      if (!padded) continue;
      const detail::InputRead read =
          detail::plan_input_read(run.kernel, position, output->tensor_type.shape.dimensions,
                                  type.shape.dimensions, padded->dimensions);
      if (!detail::read_region(read, output->extents, box_)) continue;
      Reads& entry = reads[value.index()];
      // Every box of a value has the rank of its type; a hand-made program may disagree.
      if (!entry.boxes.empty() && entry.boxes.front().size() != box_.size()) continue;
      entry.held = held;
      entry.boxes.push_back(box_);
    }
  }

  const LowProgram& program_;
  std::vector<std::uint32_t> canonical_;  // by value * tile_count + tile
  Box box_;
};

}  // namespace

ExchangeVolume exchange_volume(const LowProgram& program) {
  ExchangeVolume volume{0, 0};
  for (const ExchangePhase& phase : program.exchange_phases) {
    for (const LogicalExchange& transfer : phase.transfers) {
      for (const LowShardId destination : transfer.destinations) {
        if (destination.index() >= program.shards.size()) continue;
        volume.copies = add(volume.copies, 1);
        volume.bytes = add(volume.bytes, shard_bytes(program.shards[destination.index()]));
      }
    }
  }
  return volume;
}

std::uint64_t exchange_lower_bound(const LowProgram& program) {
  return LowerBound(program).total();
}

std::ostream& operator<<(std::ostream& out, const ExchangeVolume& volume) {
  return out << volume.copies << " copies, " << volume.bytes << " bytes";
}

}  // namespace vorn::codegen::low
