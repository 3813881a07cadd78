// low::verify: the work lists of every region, all tiles in step, with their runs and repeats.
#include <algorithm>
#include <limits>

#include <sstream>

#include "input_selection.hpp"
#include "verifier.hpp"
#include "vorn/codegen/graph/limits.hpp"
#include "vorn/support/print.hpp"
#include "vorn/support/try.hpp"

namespace vorn::codegen::low::detail {
namespace {

using support::concat_text;

// Names the kind of a work item together with its article, for messages that compare two tiles'
// items.
const char* kind_name(const TileWork& work) {
  return work.visit(support::overloaded{
      [](const TileWork::Exchange&) { return "an Exchange item"; },
      [](const TileWork::Kernel&) { return "a Kernel item"; },
      [](const TileWork::Repeat&) { return "a Repeat item"; },
  });
}

}  // namespace

// Prints a role as group, index and field, for example "carried 2 argument". The element is added
// only when set, as in "iterated 0 input 3".
std::ostream& operator<<(std::ostream& out, const ProgramVerifier::Role& role) {
  out << role.group << ' ' << role.index << ' ' << role.field;
  if (role.element != ProgramVerifier::Role::none) out << ' ' << role.element;
  return out;
}

// Walks one region: the lists of all tiles, in step, item by item. A region is numbered
// active_.size() when entered, so numbers follow entry order, and active_ marks which regions are
// still open. path_ gains one entry per item position and nesting level. On return,
// current_region_ goes back to the enclosing region.
std::expected<void, VerifyError> ProgramVerifier::region(std::span<const TileWorkList* const> lists,
                                                         std::size_t depth) {
  const std::size_t enclosing = current_region_;
  current_region_ = active_.size();
  active_.push_back(true);
  std::size_t length = 0;
  // The longest list sets the number of item positions. A tile whose list is shorter is caught at
  // the first position it lacks.
  for (const TileWorkList* list : lists) length = std::max(length, list->work.size());
  for (std::size_t item = 0; item < length; ++item) {
    path_.push_back(item);
    std::size_t present = 0;
    while (item >= lists[present]->work.size()) ++present;
    for (std::uint16_t tile = 0; tile < tiles_; ++tile) {
      if (item >= lists[tile]->work.size()) {
        return work_error(tile, concat_text("has no item here, tile ", present, " has ",
                                            kind_name(lists[present]->work[item])));
      }
    }
    const TileWork& reference = lists[0]->work[item];
    for (std::uint16_t tile = 1; tile < tiles_; ++tile) {
      const TileWork& work = lists[tile]->work[item];
      // Comparing the variant index makes all tiles hold the same kind of item here. The
      // kind-specific checks below can then read tile 0's item as the reference.
      if (work.index() != reference.index()) {
        return work_error(tile, concat_text("has ", kind_name(work), ", tile 0 has ",
                                            kind_name(reference), " here"));
      }
    }
    if (reference.is<TileWork::Exchange>()) {
      VORN_TRY_VOID(exchange(lists, item));
    } else if (const KernelRun* first_run = reference.get_if<TileWork::Kernel>()) {
      // read_values_ must be set before any tile's kernel() runs, because needed_operand and
      // formats read it for every tile.
      find_read_values(lists, item);
      for (std::uint16_t tile = 0; tile < tiles_; ++tile) {
        VORN_TRY_VOID(
            kernel(tile, *lists[tile]->work[item].get_if<TileWork::Kernel>(), *first_run));
      }
      // The output's value is recorded only after all tiles' runs are checked. The inputs of this
      // item are therefore judged only against definitions made before it.
      defined_in_[value_of(first_run->output).index()] = current_region_ + 1;
    } else {
      // Each tile's repeat is checked against tile 0's before the body is entered. The bodies are
      // then collected in tile order, so that bodies[t] is tile t's body list.
      const RepeatRun& first = *reference.get_if<TileWork::Repeat>();
      std::vector<const TileWorkList*> bodies;
      bodies.reserve(tiles_);
      for (std::uint16_t tile = 0; tile < tiles_; ++tile) {
        const RepeatRun& run = *lists[tile]->work[item].get_if<TileWork::Repeat>();
        VORN_TRY_VOID(repeat(tile, run, first));
        bodies.push_back(&run.body);
      }
      // Depth counts repeat nesting: top-level items are at depth 0, and the body of a top-level
      // repeat is at 1. With a limit of 2, a repeat inside a repeat inside a repeat is rejected.
      // The check runs before the body is entered, which bounds the recursion of region() and
      // repeat_region().
      if (depth + 1 > graph::max_repeat_nesting) {
        return work_error(0,
                          concat_text("repeat nested ", depth + 1, " deep, more than the limit of ",
                                      graph::max_repeat_nesting));
      }
      VORN_TRY_VOID(repeat_region(first, bodies, depth + 1));
    }
    path_.pop_back();
  }
  // Only this region's active_ flag is cleared, and defined_in_ keeps its entries. Region numbers
  // are never reused, because active_ only grows.
  active_[current_region_] = false;
  current_region_ = enclosing;
  return {};
}

// Checks a repeat's bindings using tile 0's run alone. Initial values, invariant inputs and every
// iterated input must be defined before the repeat. The arguments are then marked as defined in
// the body. The carried results are marked as defined in the repeat's own region, and only after
// the body has been walked.
std::expected<void, VerifyError> ProgramVerifier::repeat_region(
    const RepeatRun& run, std::span<const TileWorkList* const> bodies, std::size_t depth) {
  // Every tile's repeat names shards of the same values as tile 0's.
  for (std::size_t i = 0; i < run.carried.size(); ++i) {
    if (!defined(value_of(run.carried[i].initial))) {
      return undefined(0, value_of(run.carried[i].initial),
                       concat_text("carried ", i, " initial ", run.carried[i].initial));
    }
  }
  for (std::size_t i = 0; i < run.invariants.size(); ++i) {
    if (!defined(value_of(run.invariants[i].input))) {
      return undefined(0, value_of(run.invariants[i].input),
                       concat_text("invariant ", i, " input ", run.invariants[i].input));
    }
  }
  for (std::size_t k = 0; k < run.iterated.size(); ++k) {
    for (std::size_t j = 0; j < run.iterated[k].inputs.size(); ++j) {
      const LowShardId input = run.iterated[k].inputs[j];
      if (!defined(value_of(input))) {
        return undefined(0, value_of(input), concat_text("iterated ", k, " input ", j, ' ', input));
      }
    }
  }
  // The arguments are defined in the body, the region entered next.
  const std::size_t body = active_.size() + 1;
  for (const RepeatCarried& carried : run.carried) {
    defined_in_[value_of(carried.argument).index()] = body;
  }
  for (const RepeatInvariant& invariant : run.invariants) {
    defined_in_[value_of(invariant.argument).index()] = body;
  }
  for (const RepeatIterated& iterated : run.iterated) {
    defined_in_[value_of(iterated.argument).index()] = body;
  }
  VORN_TRY_VOID(region(bodies, depth));
  for (std::size_t i = 0; i < run.carried.size(); ++i) {
    const std::size_t yielded = defined_in_[value_of(run.carried[i].yielded).index()];
    // When region() returns, the body's active_ flag is already cleared. A yield defined directly
    // in the body is therefore accepted by comparing with body; any other yield must pass
    // visible().
    if (yielded != body && !visible(yielded)) {
      return work_error(0, concat_text("carried ", i, " yielded ", run.carried[i].yielded,
                                       " holds a value not defined by the end of the body"));
    }
  }
  for (const RepeatCarried& carried : run.carried) {
    // The results are marked only after the body, so inside the body they still hold the 0 that
    // mark_defined_by_items gave them.
    defined_in_[value_of(carried.result).index()] = current_region_ + 1;
  }
  return {};
}

// Shared message for a shard whose value is not defined at the current item.
std::unexpected<VerifyError> ProgramVerifier::undefined(std::uint16_t tile, mid::MidValueId value,
                                                        const std::string& what) const {
  return work_error(tile, concat_text(what, " holds ", value,
                                      ", which is not defined before here in its region"));
}

// All tiles must announce the same existing phase, and each phase may be announced only once in
// the program. Every transfer source's value must already be defined here. announced_in_ records
// the current region plus one, which listed_on_tile later uses to decide whether a copy filled by
// this phase may be read.
std::expected<void, VerifyError> ProgramVerifier::exchange(
    std::span<const TileWorkList* const> lists, std::size_t item) {
  const ExchangePhaseId phase = lists[0]->work[item].get_if<TileWork::Exchange>()->phase;
  for (std::uint16_t tile = 0; tile < tiles_; ++tile) {
    const ExchangePhaseId named = lists[tile]->work[item].get_if<TileWork::Exchange>()->phase;
    // Checking the range before any tile compares or indexes keeps announced_ and exchange_phases
    // in bounds.
    if (named.index() >= announced_.size()) {
      return work_error(tile, concat_text("announces ", named, ", which does not exist"));
    }
    if (named != phase) {
      return work_error(tile,
                        concat_text("announces ", named, ", tile 0 announces ", phase, " here"));
    }
  }
  if (announced_[phase.index()]) {
    return work_error(0, concat_text("announces ", phase, " a second time"));
  }
  const std::vector<LogicalExchange>& transfers = program_.exchange_phases[phase.index()].transfers;
  for (std::size_t j = 0; j < transfers.size(); ++j) {
    if (!defined(value_of(transfers[j].source))) {
      return undefined(0, value_of(transfers[j].source),
                       concat_text("announces ", phase, ", whose transfer ", j, " source ",
                                   transfers[j].source));
    }
  }
  announced_[phase.index()] = true;
  announced_in_[phase.index()] = current_region_ + 1;
  return {};
}

// Checks one tile's kernel run against tile 0's. Tile 0 is passed as its own reference, so only
// the checks for later tiles compare: kernel, source, requirements and input count. The output
// must be this tile's canonical shard of tile 0's output value. Each input is then checked in the
// mode needed_ selects, and formats come last.
std::expected<void, VerifyError> ProgramVerifier::kernel(std::uint16_t tile, const KernelRun& run,
                                                         const KernelRun& reference) const {
  if (tile > 0) {
    if (run.kernel != reference.kernel) {
      return work_error(
          tile, concat_text("runs ", run.kernel, ", tile 0 runs ", reference.kernel, " here"));
    }
    if (run.source != reference.source) {
      return work_error(
          tile, concat_text("is for ", support::to_text(run.source), ", tile 0's run is for ",
                            support::to_text(reference.source)));
    }
    if (run.requirements != reference.requirements) {
      return work_error(tile, "records other kernel requirements than tile 0's run");
    }
    if (run.inputs.size() != reference.inputs.size()) {
      return work_error(tile, concat_text("has ", run.inputs.size(), " inputs, tile 0's run has ",
                                          reference.inputs.size()));
    }
  }
  const LowShardId output = run.output;
  // The output must be canonical and lie on the running tile. A run thus writes only its own
  // tile's shard of the value, never a copy.
  if (!exists(output)) return work_error(tile, concat_text("output ", output, " does not exist"));
  if (!canonical(output)) {
    return work_error(tile, concat_text("output ", output, " is not a canonical shard"));
  }
  if (shard(output).tile != tile) {
    return work_error(tile, concat_text("output ", output, " lies on tile ", shard(output).tile));
  }
  if (tile > 0 && value_of(output) != value_of(reference.output)) {
    return work_error(tile, concat_text("output ", output, " is a shard of ", value_of(output),
                                        ", tile 0's run computes ", value_of(reference.output)));
  }
  // In needed_ mode an operand may list fewer shards than there are tiles, so the per-input value
  // comparison with tile 0 below is skipped. needed_operand checks every tile against the single
  // value in read_values_ instead.
  for (std::size_t i = 0; i < run.inputs.size(); ++i) {
    if (needed_) {
      VORN_TRY_VOID(needed_operand(tile, i, run));
      continue;
    }
    VORN_TRY_VOID(operand(tile, i, run.inputs[i]));
    if (tile > 0) {
      // Slot 0 is compared by value after contents(). Tile 1 may therefore read a copy where tile
      // 0 reads a canonical shard, as long as both hold the same value.
      const mid::MidValueId read = value_of(contents(run.inputs[i].shards[0]));
      const mid::MidValueId expected = value_of(contents(reference.inputs[i].shards[0]));
      if (read != expected) {
        return work_error(
            tile, concat_text("input ", i, " reads ", read, ", tile 0's run reads ", expected));
      }
    }
  }
  return formats(tile, run);
}

// Checks one listed shard of an input. It must exist and lie on the reading tile. A canonical
// shard needs its value defined. A copy needs the phase that fills it to have been announced in a
// region that visible() accepts here.
std::expected<void, VerifyError> ProgramVerifier::listed_on_tile(std::uint16_t tile,
                                                                 std::size_t index,
                                                                 std::size_t slot,
                                                                 LowShardId id) const {
  if (!exists(id)) {
    return work_error(tile,
                      concat_text("input ", index, " shard ", slot, ' ', id, " does not exist"));
  }
  if (shard(id).tile != tile) {
    return work_error(tile, concat_text("input ", index, " shard ", slot, ' ', id,
                                        " lies on tile ", shard(id).tile));
  }
  if (canonical(id)) {
    if (defined(value_of(id))) return {};
    return undefined(tile, value_of(id), concat_text("input ", index, " shard ", slot, ' ', id));
  }
  // A copy holds what its source held when its phase ran, which must come first.
  const std::size_t phase = filled_by_[id.index() - canonical_count_] - 1;
  if (!visible(announced_in_[phase])) {
    return work_error(tile, concat_text("input ", index, " shard ", slot, ' ', id, " is filled in ",
                                        ExchangePhaseId{static_cast<std::uint32_t>(phase)},
                                        ", which is not announced before here in its region"));
  }
  return {};
}

// Full-operand mode: one shard per tile. Slot t must hold, directly or through a copy, the
// canonical shard on tile t of a single value. Example: tile 0 reading value 5 with 4 tiles may
// list shard 20 in slot 0, but slot 2 must be a copy on tile 0 of shard 22.
std::expected<void, VerifyError> ProgramVerifier::operand(std::uint16_t tile, std::size_t index,
                                                          const KernelOperand& operand) const {
  const std::vector<LowShardId>& shards = operand.shards;
  if (shards.size() != tiles_) {
    return work_error(tile, concat_text("input ", index, " lists ", shards.size(), " shards for ",
                                        tiles_, " tiles"));
  }
  for (std::size_t slot = 0; slot < shards.size(); ++slot) {
    const LowShardId id = shards[slot];
    VORN_TRY_VOID(listed_on_tile(tile, index, slot, id));
    const LowShardId held = contents(id);
    // slot_of(held) is the tile of the canonical shard that is held. Matching it to slot puts the
    // operand's shards in tile order.
    if (slot_of(held) != slot) {
      return work_error(
          tile, concat_text("input ", index, " shard ", slot, ' ', id, " holds the contents of ",
                            held, ", which lies on tile ", slot_of(held), ", not on tile ", slot));
    }
    if (slot > 0 && value_of(held) != value_of(contents(shards[0]))) {
      return work_error(
          tile, concat_text("input ", index, " shard ", slot, ' ', id, " holds a shard of ",
                            value_of(held), ", shard 0 one of ", value_of(contents(shards[0]))));
    }
  }
  return {};
}

// Partial-operand mode. The value read is read_values_[index], shared by all tiles. InputSelection
// is built from the kernel, the input index, the output's type and the type of the value's tile-0
// shard. It names the tiles whose shards this tile's run reads, given the output's extents. The
// operand must list exactly those shards, in the order select() returns them. Example: value 5
// with 4 tiles and read_tiles {1, 2} means two slots, holding shards 21 and 22.
std::expected<void, VerifyError> ProgramVerifier::needed_operand(std::uint16_t tile,
                                                                 std::size_t index,
                                                                 const KernelRun& run) const {
  const std::vector<LowShardId>& shards = run.inputs[index].shards;
  // When no tile's operand lists a shard, no run reads anything of the input.
  if (!read_values_[index]) return {};
  // value * tiles_ is the index of the value's tile-0 canonical shard.
  const std::uint32_t value = read_values_[index]->index();
  const LowShard& output = shard(run.output);
  const auto selection = InputSelection::create(run.kernel, index, output.tensor_type,
                                                shard(LowShardId{value * tiles_}).tensor_type);
  if (!selection) {
    return work_error(tile, concat_text("input ", index, " cannot be read: ", selection.error()));
  }
  InputSelection reads = *selection;
  std::vector<std::uint16_t> read_tiles;
  reads.select(output.extents, tile, read_tiles);
  // A count that differs from read_tiles is reported before any slot is looked at, so the slot
  // loop can index read_tiles[slot] safely.
  if (shards.size() != read_tiles.size()) {
    std::ostringstream tiles_text;
    support::print_list(tiles_text, read_tiles);
    return work_error(tile, concat_text("input ", index, " lists ", shards.size(),
                                        " shards, the run reads the shards of ",
                                        mid::MidValueId{value}, " on tiles ", tiles_text.str()));
  }
  for (std::size_t slot = 0; slot < shards.size(); ++slot) {
    const LowShardId id = shards[slot];
    VORN_TRY_VOID(listed_on_tile(tile, index, slot, id));
    const LowShardId held = contents(id);
    const LowShardId expected{value * tiles_ + read_tiles[slot]};
    if (held != expected) {
      return work_error(
          tile, concat_text("input ", index, " shard ", slot, ' ', id, " holds the contents of ",
                            held, ", the run reads ", expected, " here"));
    }
  }
  return {};
}

// Returns true at the first kernel operand, in the list or any nested body, whose shard count
// differs from tiles_. A program in which every operand lists one shard per tile returns false.
bool ProgramVerifier::lists_needed_shards(const TileWorkList& list) const {
  // Without recursion: bodies may nest beyond the limit, which the walk reports later.
  std::vector<const TileWorkList*> pending{&list};
  while (!pending.empty()) {
    const TileWorkList& next = *pending.back();
    pending.pop_back();
    for (const TileWork& work : next.work) {
      if (const KernelRun* run = work.get_if<TileWork::Kernel>()) {
        for (const KernelOperand& operand : run->inputs) {
          if (operand.shards.size() != tiles_) return true;
        }
      } else if (const RepeatRun* repeat = work.get_if<TileWork::Repeat>()) {
        pending.push_back(&repeat->body);
      }
    }
  }
  return false;
}

// Picks, for each input, the value that it reads. The value comes from the first tile, in tile
// order, whose operand lists an existing first shard; inputs where no tile does so stay nullopt.
// This runs before kernel() has validated anything, so i is bounded by both tile 0's input count
// and this tile's, and exists() is checked before contents().
void ProgramVerifier::find_read_values(std::span<const TileWorkList* const> lists,
                                       std::size_t item) {
  read_values_.assign(lists[0]->work[item].get_if<TileWork::Kernel>()->inputs.size(), std::nullopt);
  for (const TileWorkList* list : lists) {
    const KernelRun& run = *list->work[item].get_if<TileWork::Kernel>();
    for (std::size_t i = 0; i < run.inputs.size() && i < read_values_.size(); ++i) {
      const std::vector<LowShardId>& shards = run.inputs[i].shards;
      if (read_values_[i] || shards.empty() || !exists(shards[0])) continue;
      read_values_[i] = value_of(contents(shards[0]));
    }
  }
}

// Checks the formats of a run's inputs and output for its kernel kind. A general kernel is checked
// against its optional requirements. A cast is checked against its from and to precisions and must
// keep layout and shape. A rearrangement is checked against its from and to layouts and must keep
// precision and shape.
std::expected<void, VerifyError> ProgramVerifier::formats(std::uint16_t tile,
                                                          const KernelRun& run) const {
  // The canonical shard whose type stands for input i: the contents of its first shard, or
  // when it lists none, the first canonical shard of the value other tiles read.
  const auto type_shard = [&](std::size_t i) -> LowShardId {
    if (!run.inputs[i].shards.empty()) return contents(run.inputs[i].shards[0]);
    return LowShardId{read_values_[i]->index() * tiles_};
  };
  const auto input = [&](std::size_t i) -> const mid::TensorType& {
    return shard(type_shard(i)).tensor_type;
  };
  const auto input_name = [&](std::size_t i) {
    return concat_text("input ", i, " (", value_of(type_shard(i)), ')');
  };
  // An input no tile reads anything of has no type to check.
  for (std::size_t i = 0; i < run.inputs.size(); ++i) {
    // A single input without a type ends the check for the whole run, not only for that input.
    // This loop also ensures that type_shard's fallback only meets inputs whose read_values_ entry
    // is set.
    if (run.inputs[i].shards.empty() && !read_values_[i]) return {};
  }
  const mid::TensorType& output = shard(run.output).tensor_type;
  const std::string output_name = concat_text("output (", value_of(run.output), ')');
  using K = LowKernel;
  return run.kernel.visit(support::overloaded{
      [&](const K::Kernel&) -> Result {
        // A general kernel with no recorded requirements has nothing to check its formats against.
        if (!run.requirements) return {};
        const mid::KernelRequirements& requirements = *run.requirements;
        if (run.inputs.size() != requirements.inputs.size()) {
          return work_error(
              tile, concat_text("has ", run.inputs.size(), " inputs, its requirements list ",
                                requirements.inputs.size()));
        }
        for (std::size_t i = 0; i < run.inputs.size(); ++i) {
          if (input(i).format != requirements.inputs[i].format) {
            return work_error(tile,
                              concat_text(input_name(i), " has format ", input(i).format,
                                          ", its requirement is ", requirements.inputs[i].format));
          }
        }
        if (output.format != requirements.output.format) {
          return work_error(tile, concat_text(output_name, " has format ", output.format,
                                              ", its requirement is ", requirements.output.format));
        }
        return {};
      },
      [&](const K::Cast& cast) -> Result {
        // A cast or a rearrangement carries no requirements and takes exactly one input. That
        // input is input(0) in the checks below.
        if (run.requirements) return work_error(tile, "a cast records kernel requirements");
        if (run.inputs.size() != 1) {
          return work_error(tile, concat_text("has ", run.inputs.size(), " inputs, a cast has 1"));
        }
        const mid::TensorFormat& from = input(0).format;
        if (from.precision != cast.from) {
          return work_error(tile, concat_text(input_name(0), " has precision ", from.precision,
                                              ", the cast is from ", cast.from));
        }
        if (output.format.precision != cast.to) {
          return work_error(tile,
                            concat_text(output_name, " has precision ", output.format.precision,
                                        ", the cast is to ", cast.to));
        }
        // A cast changes only the precision, so the output keeps the input's layout and shape.
        if (output.format.layout != from.layout) {
          return work_error(
              tile, concat_text(output_name, " has layout ", output.format.layout, ", ",
                                input_name(0), " has ", from.layout, ": a cast keeps the layout"));
        }
        if (output.shape != input(0).shape) {
          return work_error(tile, concat_text(output_name, " has shape ", output.shape, ", ",
                                              input_name(0), " has ", input(0).shape));
        }
        return {};
      },
      [&](const K::Rearrange& rearrange) -> Result {
        if (run.requirements) {
          return work_error(tile, "a rearrangement records kernel requirements");
        }
        if (run.inputs.size() != 1) {
          return work_error(
              tile, concat_text("has ", run.inputs.size(), " inputs, a rearrangement has 1"));
        }
        const mid::TensorFormat& from = input(0).format;
        if (from.layout != rearrange.from) {
          return work_error(tile, concat_text(input_name(0), " has layout ", from.layout,
                                              ", the rearrangement is from ", rearrange.from));
        }
        if (output.format.layout != rearrange.to) {
          return work_error(tile, concat_text(output_name, " has layout ", output.format.layout,
                                              ", the rearrangement is to ", rearrange.to));
        }
        // A rearrangement changes only the layout, so the output keeps the input's precision and
        // shape.
        if (output.format.precision != from.precision) {
          return work_error(
              tile, concat_text(output_name, " has precision ", output.format.precision, ", ",
                                input_name(0), " has ", from.precision,
                                ": a rearrangement keeps the precision"));
        }
        if (output.shape != input(0).shape) {
          return work_error(tile, concat_text(output_name, " has shape ", output.shape, ", ",
                                              input_name(0), " has ", input(0).shape));
        }
        return {};
      },
  });
}

// Checks one tile's repeat against tile 0's: the same iteration count and group sizes, and every
// named shard local to this tile and of tile 0's value. Types must also match within each binding.
// region() calls this for every tile before repeat_region walks the body.
std::expected<void, VerifyError> ProgramVerifier::repeat(std::uint16_t tile, const RepeatRun& run,
                                                         const RepeatRun& reference) const {
  if (tile > 0) {
    if (run.count != reference.count) {
      return work_error(tile, concat_text("repeats ", run.count, " times, tile 0's repeat ",
                                          reference.count, " times"));
    }
    if (run.carried.size() != reference.carried.size()) {
      return work_error(
          tile, concat_text("has ", run.carried.size(), " carried values, tile 0's repeat has ",
                            reference.carried.size()));
    }
    if (run.invariants.size() != reference.invariants.size()) {
      return work_error(
          tile, concat_text("has ", run.invariants.size(), " invariants, tile 0's repeat has ",
                            reference.invariants.size()));
    }
    if (run.iterated.size() != reference.iterated.size()) {
      return work_error(tile,
                        concat_text("has ", run.iterated.size(), " sequences, tile 0's repeat has ",
                                    reference.iterated.size()));
    }
  }
  for (std::size_t k = 0; k < run.iterated.size(); ++k) {
    // Each iterated sequence supplies one input per iteration. With count 3, it must list exactly
    // 3 inputs.
    if (run.iterated[k].inputs.size() != run.count) {
      return work_error(tile, concat_text("iterated ", k, " lists ", run.iterated[k].inputs.size(),
                                          " inputs for ", run.count, " iterations"));
    }
  }
  for (std::size_t i = 0; i < run.carried.size(); ++i) {
    const RepeatCarried& carried = run.carried[i];
    const RepeatCarried& other = reference.carried[i];
    // local() runs on all four shards of a carried binding before same_type compares them. This
    // means shard() is only used on ids that exist.
    VORN_TRY_VOID(local(tile, {"carried", i, "initial"}, carried.initial, other.initial));
    VORN_TRY_VOID(local(tile, {"carried", i, "argument"}, carried.argument, other.argument));
    VORN_TRY_VOID(local(tile, {"carried", i, "yielded"}, carried.yielded, other.yielded));
    VORN_TRY_VOID(local(tile, {"carried", i, "result"}, carried.result, other.result));
    // The argument, the yielded value and the result of a carried binding must all have the
    // initial value's type.
    const Role initial{"carried", i, "initial"};
    VORN_TRY_VOID(
        same_type(tile, {"carried", i, "argument"}, carried.argument, initial, carried.initial));
    VORN_TRY_VOID(
        same_type(tile, {"carried", i, "yielded"}, carried.yielded, initial, carried.initial));
    VORN_TRY_VOID(
        same_type(tile, {"carried", i, "result"}, carried.result, initial, carried.initial));
  }
  for (std::size_t i = 0; i < run.invariants.size(); ++i) {
    const RepeatInvariant& invariant = run.invariants[i];
    const RepeatInvariant& other = reference.invariants[i];
    VORN_TRY_VOID(local(tile, {"invariant", i, "input"}, invariant.input, other.input));
    VORN_TRY_VOID(local(tile, {"invariant", i, "argument"}, invariant.argument, other.argument));
    // An invariant's argument must have its input's type. Likewise, each iterated input must have
    // its sequence argument's type.
    VORN_TRY_VOID(same_type(tile, {"invariant", i, "argument"}, invariant.argument,
                            {"invariant", i, "input"}, invariant.input));
  }
  for (std::size_t k = 0; k < run.iterated.size(); ++k) {
    const RepeatIterated& iterated = run.iterated[k];
    const RepeatIterated& other = reference.iterated[k];
    VORN_TRY_VOID(local(tile, {"iterated", k, "argument"}, iterated.argument, other.argument));
    for (std::size_t j = 0; j < iterated.inputs.size(); ++j) {
      VORN_TRY_VOID(local(tile, {"iterated", k, "input", j}, iterated.inputs[j], other.inputs[j]));
      VORN_TRY_VOID(same_type(tile, {"iterated", k, "input", j}, iterated.inputs[j],
                              {"iterated", k, "argument"}, iterated.argument));
    }
  }
  // bodies[t] in region() is taken as tile t's list, so each body must name the tile of the repeat
  // that holds it.
  if (run.body.tile != tile) {
    return work_error(tile, concat_text("body list is for tile ", run.body.tile));
  }
  return {};
}

// A repeat may only name canonical shards on its own tile. On tiles after 0, each shard must also
// belong to the same value as tile 0's.
std::expected<void, VerifyError> ProgramVerifier::local(std::uint16_t tile, const Role& role,
                                                        LowShardId id, LowShardId reference) const {
  if (!exists(id)) return work_error(tile, concat_text(role, ' ', id, " does not exist"));
  if (!canonical(id)) {
    return work_error(tile, concat_text(role, ' ', id, " is not a canonical shard"));
  }
  if (shard(id).tile != tile) {
    return work_error(tile, concat_text(role, ' ', id, " lies on tile ", shard(id).tile));
  }
  // The reference, on tile 0, passed these tests first.
  if (tile > 0 && value_of(id) != value_of(reference)) {
    return work_error(tile, concat_text(role, ' ', id, " is a shard of ", value_of(id),
                                        ", tile 0's repeat names ", value_of(reference)));
  }
  return {};
}

// Compares only the tensor types. Callers run local() on both shards first, so both exist.
std::expected<void, VerifyError> ProgramVerifier::same_type(std::uint16_t tile, const Role& role,
                                                            LowShardId id, const Role& other_role,
                                                            LowShardId other) const {
  if (shard(id).tensor_type != shard(other).tensor_type) {
    return work_error(tile, concat_text(role, ' ', id, " has type ", shard(id).tensor_type, ", ",
                                        other_role, ' ', other, " has ", shard(other).tensor_type));
  }
  return {};
}

}  // namespace vorn::codegen::low::detail
