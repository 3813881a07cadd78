// LoweringState: the shards, canonical table and phases of one tile lowering, and its steps.
#pragma once

#include <cstddef>
#include <cstdint>
#include <deque>
#include <expected>
#include <optional>
#include <span>
#include <utility>
#include <vector>

#include "input_selection.hpp"
#include "vorn/codegen/low/low_lowering_error.hpp"
#include "vorn/codegen/low/lowering.hpp"
#include "vorn/codegen/mid/mid_graph.hpp"

namespace vorn::codegen::low::detail {

/// Which copy of a canonical shard lives on a tile, for the operations of one region. The
/// copies of one source are a row of one entry per tile, made when its first copy is recorded;
/// every row belongs to the region that made it, so a new region starts empty without clearing.
class ResidencyMap {
 public:
  /// Starts region `region`, a number above every earlier one, with nothing recorded, for
  /// `canonical_shards` sources on `tiles` tiles.
  void start(std::uint64_t region, std::size_t canonical_shards, std::uint16_t tiles);

  /// The copy of the canonical shard `source` on `tile` recorded in this region, if any.
  [[nodiscard]] std::optional<LowShardId> find(LowShardId source, std::uint16_t tile) const;

  /// Records `copy` as the copy of the canonical shard `source` on `tile`.
  void insert(LowShardId source, std::uint16_t tile, LowShardId copy);

 private:
  struct Row {
    std::uint64_t region = 0;
    std::size_t first_entry = 0;
  };

  std::uint64_t region_ = 0;
  std::uint16_t tiles_ = 0;
  std::vector<Row> rows_;  // by canonical shard
  std::vector<std::optional<LowShardId>> entries_;
  std::size_t used_entries_ = 0;
};

/// The copies one operation created, as (source, copy) pairs in creation order.
using TransferMap = std::vector<std::pair<LowShardId, LowShardId>>;

/// Everything one `lower_to_tiles` call builds. Shards and phases only grow; the canonical
/// shards of every value are created up front, copies only by `ensure_resident`.
class LoweringState {
 public:
  /// A state holding one canonical shard per value and tile (value v on tile t is shard
  /// v * tile_count + t). Errors per value in order: `UnknownValue` when its id is not its
  /// position, `TileCountMismatch`, `Layout`, `IdOverflow`; all of them are checked before
  /// anything is reserved or made.
  [[nodiscard]] static std::expected<LoweringState, LowLoweringError> create(
      const mid::MidGraph& graph, LowLoweringConfig config);

  /// Appends `shard` with its id set to its position; `IdOverflow` beyond 32 bits.
  [[nodiscard]] std::expected<LowShardId, LowLoweringError> push_shard(LowShard shard);

  /// The canonical shards of `value` in tile order; `UnknownValue` for an unknown value.
  [[nodiscard]] std::expected<std::span<const LowShardId>, LowLoweringError> value_shards(
      mid::MidValueId value) const;

  /// The canonical shard of `value` on `tile`; `UnknownValue` when there is none.
  [[nodiscard]] std::expected<LowShardId, LowLoweringError> local_shard(mid::MidValueId value,
                                                                        std::uint16_t tile) const;

  /// A shard on `tile` with the contents of the canonical shard `source`: the source itself,
  /// the copy recorded in `resident`, or a new copy recorded in `resident` and `transfers`.
  /// Errors: `IdOverflow`.
  [[nodiscard]] std::expected<LowShardId, LowLoweringError> ensure_resident(LowShardId source,
                                                                            std::uint16_t tile,
                                                                            ResidencyMap& resident,
                                                                            TransferMap& transfers);

  /// One work list per tile for `operations`, with one residency map for all of them.
  [[nodiscard]] std::expected<std::vector<TileWorkList>, LowLoweringError> lower_region(
      std::span<const mid::MidOperation> operations);

  /// Runs a non-repeat operation on every tile, preceded by an exchange phase announced in
  /// every list of `tiles` when it needed new copies. Each run reads every shard of every
  /// input, or with `NeededShards` the shards that hold what it reads. Errors:
  /// `ResultArity`, `UnknownValue`, `IdOverflow`.
  [[nodiscard]] std::expected<void, LowLoweringError> lower_operation(
      const mid::MidOperation& operation, const mid::MidOperationKind& kind, ResidencyMap& resident,
      std::vector<TileWorkList>& tiles);

  /// Lowers the body once and appends one `Repeat` item to every list of `tiles`, naming the
  /// repeat's shards on that tile. Errors: `InvalidRepeat`, any error of the body,
  /// `UnknownValue`; on error no list is changed.
  [[nodiscard]] std::expected<void, LowLoweringError> lower_repeat(
      const mid::MidOperation& operation, const mid::MidRepeat& repeat,
      std::vector<TileWorkList>& tiles);

  [[nodiscard]] std::uint16_t tile_count() const noexcept { return config_.tile_count; }

  /// Moves the shards and phases out; the state is spent.
  [[nodiscard]] std::vector<LowShard> take_shards() && { return std::move(shards_); }
  [[nodiscard]] std::vector<ExchangePhase> take_phases() && { return std::move(phases_); }

 private:
  explicit LoweringState(LowLoweringConfig config) : config_(config) {}

  /// The errors of `create`, found without making anything.
  [[nodiscard]] static std::expected<void, LowLoweringError> check_values(
      const mid::MidGraph& graph, std::uint16_t tiles);

  LowLoweringConfig config_;
  std::vector<LowShard> shards_;
  // The canonical shards of value v are canonical_[v * tile_count, (v + 1) * tile_count).
  std::vector<LowShardId> canonical_;
  std::size_t value_count_ = 0;
  std::vector<ExchangePhase> phases_;
  // One residency map per nesting depth of the regions being lowered (a deque, so that a
  // nested region adding its map leaves the outer ones in place), the depth of the region
  // being lowered and the number of regions started.
  std::deque<ResidencyMap> residency_;
  std::size_t depth_ = 0;
  std::uint64_t regions_ = 0;
  // Storage of lower_operation, reused from one operation to the next.
  TransferMap transfers_;
  std::vector<std::span<const LowShardId>> input_shards_;
  std::vector<std::pair<std::uint16_t, KernelRun>> runs_;
  std::vector<InputSelection> selections_;
  std::vector<std::uint16_t> read_tiles_;
};

}  // namespace vorn::codegen::low::detail
