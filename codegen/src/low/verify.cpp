// low::verify: the program's outline, its shards and phases, and its inputs and outputs.
#include "vorn/codegen/low/verify.hpp"

#include <optional>
#include <sstream>
#include <utility>

#include "verifier.hpp"
#include "vorn/codegen/low/shard_extent.hpp"
#include "vorn/support/print.hpp"
#include "vorn/support/try.hpp"

namespace vorn::codegen::low {
namespace detail {
namespace {

using support::concat_text;

// Prints a range with support::print_list into a string. This lets a list of extents or shard ids
// go into a concat_text message.
template <class Range>
std::string list_text(const Range& range) {
  std::ostringstream out;
  support::print_list(out, range);
  return std::move(out).str();
}

}  // namespace

// Runs the checks in a fixed order and stops at the first failure. work_lists sets tiles_, and
// shards sets canonical_count_. phases then sizes filled_by_ and announced_ from both.
// copies_filled must pass before the region walk, because listed_on_tile takes each copy's phase
// from filled_by_. announcements can only be judged once the walk has seen every Exchange item.
std::expected<void, VerifyError> ProgramVerifier::run() {
  VORN_TRY_VOID(work_lists());
  VORN_TRY_VOID(shards());
  VORN_TRY_VOID(phases());
  VORN_TRY_VOID(copies_filled());
  std::vector<const TileWorkList*> lists;
  lists.reserve(program_.tiles.size());
  for (const TileWorkList& list : program_.tiles) {
    lists.push_back(&list);
    // needed_ applies to the whole program. If any kernel operand, in any tile's list or nested
    // body, lists a shard count other than tiles_, then every operand of every run is checked by
    // needed_operand instead of operand.
    needed_ = needed_ || lists_needed_shards(list);
  }
  // Values that no item defines (the inputs, and values a hand-made program leaves free) are
  // defined in the top-level region, the first one entered.
  defined_in_.assign(canonical_count_ / tiles_, 1);
  // Sets back to 0 every value that some item defines. Such a value counts as defined only once
  // the walk reaches its defining item, while inputs keep 1.
  mark_defined_by_items();
  VORN_TRY_VOID(region(lists, 0));
  VORN_TRY_VOID(announcements());
  // Each input and each output must list exactly its value's canonical shards.
  for (std::size_t i = 0; i < program_.inputs.size(); ++i) {
    const LowInput& input = program_.inputs[i];
    VORN_TRY_VOID(interface_value("input", i, input.value, input.shards));
  }
  for (std::size_t i = 0; i < program_.outputs.size(); ++i) {
    const LowValue& output = program_.outputs[i];
    VORN_TRY_VOID(interface_value("output", i, output.value, output.shards));
  }
  return {};
}

// Sets tiles_, which later checks divide by or loop over. A count of 0 is rejected here, before
// shards() computes position / tiles_. The lists must come one per tile in tile order, so that
// program_.tiles[t] can be used as tile t's work from here on.
std::expected<void, VerifyError> ProgramVerifier::work_lists() {
  tiles_ = program_.tile_count;
  if (tiles_ == 0) return program_error("has tile count 0");
  if (program_.tiles.size() != tiles_) {
    return program_error(
        concat_text("has ", program_.tiles.size(), " work lists for ", tiles_, " tiles"));
  }
  for (std::size_t t = 0; t < program_.tiles.size(); ++t) {
    if (program_.tiles[t].tile != t) {
      return program_error(concat_text("work list ", t, " is for tile ", program_.tiles[t].tile));
    }
  }
  return {};
}

// Checks that the shards form a block of canonical shards followed by a block of exchange copies.
// The canonical shard at position p belongs to value p / tiles_ and lies on tile p % tiles_. For
// example, with 4 tiles, position 9 is value 2's shard on tile 1. Each value's layout is computed
// once, at its tile-0 shard; the other slots must share that shard's type and have the extents the
// layout gives them.
std::expected<void, VerifyError> ProgramVerifier::shards() {
  const std::vector<LowShard>& all = program_.shards;
  // The extents the layout gives the value whose canonical shards are being checked, and
  // the position of its first canonical shard.
  std::vector<std::vector<ShardExtent>> extents;
  // first is the position of the current value's tile-0 shard. copies records whether the copy
  // block has started.
  std::size_t first = 0;
  bool copies = false;
  // The canonical shards end with a whole value.
  const auto complete = [&]() -> std::expected<void, VerifyError> {
    // Example: with 4 tiles and 10 canonical shards, 10 % 4 = 2, so the error is reported on shard
    // 9, the last of 2 leftover shards.
    if (canonical_count_ % tiles_ == 0) return {};
    const LowShardId last{static_cast<std::uint32_t>(canonical_count_ - 1)};
    return shard_error(last.index(), concat_text("is the last of ", canonical_count_ % tiles_,
                                                 " canonical shards of ", value_of(last), " for ",
                                                 tiles_, " tiles"));
  };
  for (std::size_t position = 0; position < all.size(); ++position) {
    const LowShard& current = all[position];
    if (current.id.index() != position) {
      return shard_error(position, concat_text("has id ", current.id));
    }
    if (current.tile >= tiles_) {
      return shard_error(position, concat_text("lies on tile ", current.tile, ", the program has ",
                                               tiles_, " tiles"));
    }
    if (const auto* value = current.definition.get_if<ShardDefinition::Value>()) {
      // After the first copy no Value shard may follow. This keeps every canonical shard at an
      // index below canonical_count_.
      if (copies) return shard_error(position, "is a canonical shard after the exchange copies");
      const mid::MidValueId expected{static_cast<std::uint32_t>(position / tiles_)};
      const std::size_t slot = position % tiles_;
      if (value->value != expected) {
        return shard_error(position, concat_text("is a canonical shard of ", value->value,
                                                 ", its position is one of ", expected));
      }
      if (current.tile != slot) {
        return shard_error(position, concat_text("lies on tile ", current.tile,
                                                 ", its position is the canonical shard of ",
                                                 expected, " on tile ", slot));
      }
      // A value's slot 0 is seen before its other slots, because a shard out of place is rejected
      // above. So extents holds this value's layout whenever a later slot reaches the comparison
      // below.
      if (slot == 0) {
        auto cut = shard_extents(current.tensor_type);
        if (!cut) {
          return shard_error(position, concat_text("the layout of ", expected,
                                                   " does not fit its shape: ", cut.error()));
        }
        if (cut->size() != tiles_) {
          return shard_error(
              position, concat_text("the layout of ", expected, " spreads it over ", cut->size(),
                                    " tiles, the program has ", tiles_));
        }
        extents = std::move(*cut);
        first = position;
      } else if (current.tensor_type != all[first].tensor_type) {
        return shard_error(position,
                           concat_text("has type ", current.tensor_type, ", the canonical shard ",
                                       all[first].id, " of tile 0 has ", all[first].tensor_type));
      }
      if (current.extents != extents[slot]) {
        return shard_error(position, concat_text("has extents ", list_text(current.extents),
                                                 ", the layout gives ", list_text(extents[slot])));
      }
      // canonical_count_ equals the number of canonical shards accepted so far.
      canonical_count_ = position + 1;
      continue;
    }
    // The first copy closes the canonical block, so at that point the block must end on a whole
    // value.
    if (!copies) {
      copies = true;
      VORN_TRY_VOID(complete());
    }
    // A shard whose definition is not a Value is taken here as an exchange copy. Its source must
    // be canonical, lie on another tile, and have the same type and extents. A copy is thus a full
    // duplicate of one canonical shard on a different tile.
    const LowShardId source = current.definition.get_if<ShardDefinition::ExchangeCopy>()->source;
    if (!canonical(source)) {
      return shard_error(position,
                         concat_text("copies ", source, ", which is not a canonical shard"));
    }
    const LowShard& original = shard(source);
    if (current.tile == original.tile) {
      return shard_error(position,
                         concat_text("lies on tile ", current.tile, " like its source ", source));
    }
    if (current.tensor_type != original.tensor_type) {
      return shard_error(position, concat_text("has type ", current.tensor_type, ", its source ",
                                               source, " has ", original.tensor_type));
    }
    if (current.extents != original.extents) {
      return shard_error(
          position, concat_text("has extents ", list_text(current.extents), ", its source ", source,
                                " has ", list_text(original.extents)));
    }
  }
  // Even with no copies at all, the canonical block must still end on a whole value.
  return copies ? std::expected<void, VerifyError>{} : complete();
}

// Checks each exchange phase and records which phase fills each copy. filled_by_ has one entry per
// copy, indexed by shard index minus canonical_count_; it holds the phase position plus one, or 0
// if unfilled. announced_ and announced_in_ get one entry per phase and are filled in later by the
// region walk.
std::expected<void, VerifyError> ProgramVerifier::phases() {
  const std::vector<ExchangePhase>& all = program_.exchange_phases;
  filled_by_.assign(program_.shards.size() - canonical_count_, 0);
  announced_.assign(all.size(), false);
  announced_in_.assign(all.size(), 0);
  // Per tile, the number of the last transfer that had a destination there.
  std::vector<std::size_t> last_transfer(tiles_, 0);
  // transfer_number counts transfers across all phases, starting from 1. Values left in
  // last_transfer by earlier transfers can never equal the current number, so the array needs no
  // reset. Example: transfer 5 puts a destination on tile 2 and sets last_transfer[2] = 5; a
  // second destination on tile 2 in the same transfer finds 5 and fails.
  std::size_t transfer_number = 0;
  for (std::size_t position = 0; position < all.size(); ++position) {
    const ExchangePhase& phase = all[position];
    if (phase.id.index() != position) {
      return phase_error(position, concat_text("has id ", phase.id));
    }
    if (phase.transfers.empty()) return phase_error(position, "has no transfers");
    for (std::size_t j = 0; j < phase.transfers.size(); ++j) {
      const LogicalExchange& transfer = phase.transfers[j];
      const LowShardId source = transfer.source;
      if (!exists(source)) {
        return phase_error(position,
                           concat_text("transfer ", j, " source ", source, " does not exist"));
      }
      if (!canonical(source)) {
        return phase_error(
            position, concat_text("transfer ", j, " source ", source, " is not a canonical shard"));
      }
      // Requiring strictly ascending sources also rules out two transfers from the same source in
      // one phase.
      if (j > 0 && !(phase.transfers[j - 1].source < source)) {
        return phase_error(position,
                           concat_text("transfer ", j, " source ", source, " does not follow ",
                                       phase.transfers[j - 1].source, " in ascending order"));
      }
      if (transfer.destinations.empty()) {
        return phase_error(position, concat_text("transfer ", j, " has no destinations"));
      }
      ++transfer_number;
      for (const LowShardId destination : transfer.destinations) {
        if (!exists(destination)) {
          return phase_error(position, concat_text("transfer ", j, " destination ", destination,
                                                   " does not exist"));
        }
        const LowShard& copy = shard(destination);
        const auto* definition = copy.definition.get_if<ShardDefinition::ExchangeCopy>();
        // A destination must be an exchange copy whose recorded source is this transfer's source.
        // A canonical shard fails the get_if.
        if (!definition || definition->source != source) {
          return phase_error(position, concat_text("transfer ", j, " destination ", destination,
                                                   " is not a copy of ", source));
        }
        if (last_transfer[copy.tile] == transfer_number) {
          return phase_error(
              position, concat_text("transfer ", j, " has two destinations on tile ", copy.tile));
        }
        last_transfer[copy.tile] = transfer_number;
        std::size_t& filled = filled_by_[destination.index() - canonical_count_];
        // Each copy is filled by exactly one transfer in the whole program. If phase 2 already
        // filled it, filled is 3, and the message names phase 3 - 1 = 2.
        if (filled != 0) {
          return phase_error(position,
                             concat_text("transfer ", j, " destination ", destination,
                                         " is already filled in phase ",
                                         ExchangePhaseId{static_cast<std::uint32_t>(filled - 1)}));
        }
        filled = position + 1;
      }
    }
  }
  return {};
}

// Runs after phases(), so any copy still at 0 was named by no transfer. The error is reported on
// the copy's own position, canonical_count_ + i.
std::expected<void, VerifyError> ProgramVerifier::copies_filled() const {
  for (std::size_t i = 0; i < filled_by_.size(); ++i) {
    if (filled_by_[i] == 0) {
      const std::size_t position = canonical_count_ + i;
      const LowShardId source =
          program_.shards[position].definition.get_if<ShardDefinition::ExchangeCopy>()->source;
      return shard_error(position,
                         concat_text("copy of ", source, " is not a destination of any transfer"));
    }
  }
  return {};
}

// Called after the region walk, whose exchange() sets announced_. Any phase that no Exchange item
// named is reported at its position.
std::expected<void, VerifyError> ProgramVerifier::announcements() const {
  for (std::size_t position = 0; position < announced_.size(); ++position) {
    if (!announced_[position]) {
      return phase_error(position, "is not announced in any work list");
    }
  }
  return {};
}

// The listed shards must be exactly the value's canonical shards, one per tile in tile order. A
// copy is rejected even if it holds the same contents. Example: value 3 with 4 tiles must list
// shards 12, 13, 14 and 15. A value whose index is not below canonical_count_ / tiles_ has no
// canonical shards and is rejected first.
std::expected<void, VerifyError> ProgramVerifier::interface_value(
    const char* role, std::size_t index, mid::MidValueId value,
    const std::vector<LowShardId>& listed) const {
  if (value.index() >= canonical_count_ / tiles_) {
    return program_error(concat_text(role, ' ', index, ' ', value, " has no canonical shards"));
  }
  bool equal = listed.size() == tiles_;
  const std::uint32_t first = value.index() * tiles_;
  // The size test before the loop keeps listed[t] in range, and the loop stops at the first
  // mismatch.
  for (std::size_t t = 0; equal && t < tiles_; ++t) equal = listed[t].index() == first + t;
  if (!equal) {
    std::vector<LowShardId> expected;
    for (std::uint32_t t = 0; t < tiles_; ++t) expected.push_back(LowShardId{first + t});
    return program_error(concat_text(role, ' ', index, ' ', value, " lists ", list_text(listed),
                                     ", its canonical shards are ", list_text(expected)));
  }
  return {};
}

// Walks tile 0's list and every nested body using an explicit stack. It resets to 0 the
// defined_in_ entry of each canonical value that a kernel outputs or a repeat binds as an argument
// or result. Only tile 0 is scanned, since region() later requires the other tiles to name the
// same values. Ids that are not canonical are skipped here; the walk reports them later.
void ProgramVerifier::mark_defined_by_items() {
  const auto mark = [&](LowShardId id) {
    if (canonical(id)) defined_in_[value_of(id).index()] = 0;
  };
  std::vector<const TileWorkList*> pending{&program_.tiles[0]};
  while (!pending.empty()) {
    const TileWorkList& list = *pending.back();
    pending.pop_back();
    for (const TileWork& work : list.work) {
      if (const KernelRun* run = work.get_if<TileWork::Kernel>()) {
        mark(run->output);
      } else if (const RepeatRun* repeat = work.get_if<TileWork::Repeat>()) {
        for (const RepeatCarried& carried : repeat->carried) {
          mark(carried.argument);
          mark(carried.result);
        }
        for (const RepeatInvariant& invariant : repeat->invariants) mark(invariant.argument);
        for (const RepeatIterated& iterated : repeat->iterated) mark(iterated.argument);
        pending.push_back(&repeat->body);
      }
    }
  }
}

// Returns the canonical shard whose data id holds: id itself if canonical, otherwise the source of
// its copy. id must exist, because a copy's definition is looked up through shard(id).
LowShardId ProgramVerifier::contents(LowShardId id) const {
  if (canonical(id)) return id;
  return shard(id).definition.get_if<ShardDefinition::ExchangeCopy>()->source;
}

std::unexpected<VerifyError> ProgramVerifier::program_error(std::string message) {
  return std::unexpected(VerifyError(VerifyError::Program{std::move(message)}));
}

// The position is turned into the shard id. An error about a shard that carries a wrong id
// therefore names its position, not the id it carries.
std::unexpected<VerifyError> ProgramVerifier::shard_error(std::size_t position,
                                                          std::string message) {
  return std::unexpected(VerifyError(
      VerifyError::Shard{LowShardId{static_cast<std::uint32_t>(position)}, std::move(message)}));
}

std::unexpected<VerifyError> ProgramVerifier::phase_error(std::size_t position,
                                                          std::string message) {
  return std::unexpected(VerifyError(VerifyError::Phase{
      ExchangePhaseId{static_cast<std::uint32_t>(position)}, std::move(message)}));
}

// Unlike the other error builders, this one records path_: the item indices from the top-level
// list down to the current item. This places the error inside nested repeat bodies.
std::unexpected<VerifyError> ProgramVerifier::work_error(std::uint16_t tile,
                                                         std::string message) const {
  return std::unexpected(VerifyError(VerifyError::Work{tile, path_, std::move(message)}));
}

}  // namespace detail

// Entry point. Each call builds a fresh verifier, so no state carries over from one program to the
// next.
std::expected<void, VerifyError> verify(const LowProgram& program) {
  return detail::ProgramVerifier(program).run();
}

}  // namespace vorn::codegen::low
