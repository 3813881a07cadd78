// LoweringState: canonical shards, residency of operands and the lowering of regions.
#include "lowering_state.hpp"

#include <limits>

#include "shard_plan.hpp"
#include "vorn/support/arithmetic.hpp"
#include "vorn/support/fatal.hpp"
#include "vorn/support/try.hpp"

namespace vorn::codegen::low::detail {
namespace {

// Held as size_t so that max_id + 1 below does not wrap.
constexpr std::size_t max_id = std::numeric_limits<std::uint32_t>::max();

// Carries the fields of each mid kind over to the matching low kernel.
LowKernel low_kernel(const mid::MidOperationKind& kind) {
  using K = mid::MidOperationKind;
  return kind.visit(support::overloaded{
      [](const K::Kernel& k) -> LowKernel { return LowKernel::Kernel{k.kernel}; },
      [](const K::CastPrecision& k) -> LowKernel { return LowKernel::Cast{k.from, k.to}; },
      [](const K::Rearrange& k) -> LowKernel { return LowKernel::Rearrange{k.from, k.to}; },
      // lower_region routes every repeat to lower_repeat.
      [](const K::Repeat&) -> LowKernel {
        support::fatal("internal error: entered unreachable code");
      },
  });
}

}  // namespace

// Values are checked in position order and the first failure is returned, so a graph with several
// faults reports the earliest value's error.
std::expected<void, LowLoweringError> LoweringState::check_values(const mid::MidGraph& graph,
                                                                  std::uint16_t tiles) {
  for (std::size_t position = 0; position < graph.values.size(); ++position) {
    const mid::MidValue& value = graph.values[position];
    // Canonical shards are found by value id, so an id must be the value's position.
    if (value.id.index() != position) {
      return std::unexpected(LowLoweringError::UnknownValue{value.id});
    }
    const std::uint16_t declared = value.tensor_type.format.layout.tiling.tile_count;
    if (declared != tiles) {
      return std::unexpected(LowLoweringError::TileCountMismatch{value.id, declared, tiles});
    }
    VORN_TRY_VOID(check_shard_extents(value.tensor_type));
    // The value's last canonical shard must still have a 32-bit id.
    const auto shards_so_far = support::checked_mul<std::size_t>(position + 1, tiles);
    if (!shards_so_far || *shards_so_far > max_id + 1) {
      return std::unexpected(LowLoweringError::IdOverflow{});
    }
  }
  return {};
}

std::expected<LoweringState, LowLoweringError> LoweringState::create(const mid::MidGraph& graph,
                                                                     LowLoweringConfig config) {
  const std::uint16_t tiles = config.tile_count;
  // Every value is checked before any storage is reserved: the reservation grows with the
  // values times the tiles, and an input rejected later would never use it.
  VORN_TRY_VOID(check_values(graph, tiles));
  LoweringState state(config);
  // check_values has bounded values times tiles to at most 2^32, so this product cannot overflow.
  state.canonical_.reserve(graph.values.size() * tiles);
  state.shards_.reserve(graph.values.size() * tiles);
  for (const mid::MidValue& value : graph.values) {
    VORN_TRY(std::vector<std::vector<ShardExtent>> extents, shard_extents(value.tensor_type));
    // Shards are pushed value by value and tile by tile, so shards_ and canonical_ grow in step
    // and the canonical shard of value v on tile t lands at v * tile_count + t.
    for (std::size_t tile = 0; tile < extents.size(); ++tile) {
      VORN_TRY(const LowShardId id,
               state.push_shard(LowShard{LowShardId{0}, static_cast<std::uint16_t>(tile),
                                         value.tensor_type, std::move(extents[tile]),
                                         ShardDefinition::Value{value.id}}));
      state.canonical_.push_back(id);
    }
    // Counts only values whose shards were all made; value_shards uses it to reject unknown
    // values.
    ++state.value_count_;
  }
  return state;
}

std::expected<LowShardId, LowLoweringError> LoweringState::push_shard(LowShard shard) {
  // The size is the next id, so a shard can still take id 2^32 - 1, and only the one after it
  // fails.
  if (shards_.size() > max_id) return std::unexpected(LowLoweringError::IdOverflow{});
  shard.id = LowShardId{static_cast<std::uint32_t>(shards_.size())};
  shards_.push_back(std::move(shard));
  return shards_.back().id;
}

std::expected<std::span<const LowShardId>, LowLoweringError> LoweringState::value_shards(
    mid::MidValueId value) const {
  if (value.index() >= value_count_) {
    return std::unexpected(LowLoweringError::UnknownValue{value});
  }
  const std::size_t tiles = config_.tile_count;
  // Example: value 3 on 4 tiles owns entries 12 to 15 of the canonical table.
  return std::span<const LowShardId>(canonical_).subspan(value.index() * tiles, tiles);
}

std::expected<LowShardId, LowLoweringError> LoweringState::local_shard(mid::MidValueId value,
                                                                       std::uint16_t tile) const {
  VORN_TRY(const std::span<const LowShardId> shards, value_shards(value));
  // Canonical shard t lies on tile t.
  if (tile >= shards.size()) return std::unexpected(LowLoweringError::UnknownValue{value});
  return shards[tile];
}

std::expected<LowShardId, LowLoweringError> LoweringState::ensure_resident(
    LowShardId source, std::uint16_t tile, ResidencyMap& resident, TransferMap& transfers) {
  const LowShard& original = shards_[source.index()];
  // A shard already on the tile is used as it is, without a copy.
  if (original.tile == tile) return source;
  const auto key = std::pair{source, tile};
  // At most one copy per source and tile is recorded, so later reads of the same source on the
  // same tile share that copy and its transfer.
  if (const auto found = resident.find(key); found != resident.end()) return found->second;
  VORN_TRY(const LowShardId copy,
           push_shard(LowShard{LowShardId{0}, tile, original.tensor_type, original.extents,
                               ShardDefinition::ExchangeCopy{source}}));
  resident.emplace(key, copy);
  // New copies are grouped by source; lower_operation turns them into one exchange phase.
  transfers[source].push_back(copy);
  return copy;
}

std::expected<std::vector<TileWorkList>, LowLoweringError> LoweringState::lower_region(
    std::span<const mid::MidOperation> operations) {
  // Lists are built in tile order, so tiles[t] is tile t's list, which lower_operation relies on
  // when it appends runs.
  std::vector<TileWorkList> tiles;
  tiles.reserve(config_.tile_count);
  for (std::uint16_t tile = 0; tile < config_.tile_count; ++tile) {
    tiles.push_back(TileWorkList{tile, {}});
  }
  // This map is local to the region, so copies made here are reused only by later operations of
  // the same region.
  ResidencyMap resident;
  for (const mid::MidOperation& operation : operations) {
    if (const mid::MidRepeat* repeat = operation.kind.get_if<mid::MidOperationKind::Repeat>()) {
      VORN_TRY_VOID(lower_repeat(operation, *repeat, tiles));
    } else {
      VORN_TRY_VOID(lower_operation(operation, operation.kind, resident, tiles));
    }
  }
  return tiles;
}

std::expected<void, LowLoweringError> LoweringState::lower_operation(
    const mid::MidOperation& operation, const mid::MidOperationKind& kind, ResidencyMap& resident,
    std::vector<TileWorkList>& tiles) {
  // Only operations with exactly one result are lowered.
  if (operation.results.size() != 1) return std::unexpected(LowLoweringError::ResultArity{});
  // Views into the canonical table stay valid: it is complete before any operation is lowered.
  VORN_TRY(const std::span<const LowShardId> output_shards, value_shards(operation.results[0]));
  std::vector<std::span<const LowShardId>> input_shards;
  input_shards.reserve(operation.inputs.size());
  for (const mid::MidValueId input : operation.inputs) {
    VORN_TRY(const std::span<const LowShardId> shards, value_shards(input));
    input_shards.push_back(shards);
  }

  // Repeats never reach here because lower_region sends them to lower_repeat.
  const LowKernel kernel = low_kernel(kind);
  TransferMap transfers;
  std::vector<std::pair<std::uint16_t, KernelRun>> runs;
  runs.reserve(output_shards.size());
  // Each canonical shard of the result gets one run, on the tile that holds that shard.
  for (const LowShardId output : output_shards) {
    const std::uint16_t tile = shards_[output.index()].tile;
    std::vector<KernelOperand> operands;
    operands.reserve(input_shards.size());
    // Every shard of every input is made resident on the run's tile, which may create one copy per
    // input shard that lives on another tile.
    for (const std::span<const LowShardId> sources : input_shards) {
      KernelOperand operand;
      operand.shards.reserve(sources.size());
      for (const LowShardId source : sources) {
        VORN_TRY(const LowShardId local, ensure_resident(source, tile, resident, transfers));
        operand.shards.push_back(local);
      }
      operands.push_back(std::move(operand));
    }
    runs.emplace_back(tile, KernelRun{operation.source, kernel, std::move(operands), output,
                                      operation.kernel_requirements});
  }

  // A phase is added only when new copies were made, and its Exchange item goes into every tile's
  // list before any run of this operation, so the copies exist before the kernels read them.
  if (!transfers.empty()) {
    // Phase ids are positions checked to fit in 32 bits, like shard ids.
    if (phases_.size() > max_id) return std::unexpected(LowLoweringError::IdOverflow{});
    const ExchangePhaseId id{static_cast<std::uint32_t>(phases_.size())};
    ExchangePhase phase{id, {}};
    phase.transfers.reserve(transfers.size());
    for (auto& [source, destinations] : transfers) {
      phase.transfers.push_back(LogicalExchange{source, std::move(destinations)});
    }
    phases_.push_back(std::move(phase));
    for (TileWorkList& list : tiles) list.work.emplace_back(TileWork::Exchange{id});
  }
  // Each run is appended to its own tile's list, after the exchange item.
  for (auto& [tile, run] : runs) tiles[tile].work.emplace_back(std::move(run));
  return {};
}

}  // namespace vorn::codegen::low::detail
