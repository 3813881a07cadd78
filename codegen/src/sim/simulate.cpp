// simulate: a tile program run tile by tile in lockstep on the contents of its shards.
#include <algorithm>
#include <cstddef>
#include <limits>
#include <string>
#include <utility>
#include <vector>

#include "src/sim/element_kernels.hpp"
#include "src/sim/inputs.hpp"
#include "src/sim/kernel_of.hpp"
#include "src/sim/messages.hpp"
#include "src/sim/shard_store.hpp"
#include "vorn/codegen/graph/limits.hpp"
#include "vorn/codegen/sim.hpp"
#include "vorn/support/try.hpp"

namespace vorn::codegen::sim {
namespace {

using graph::TensorShape;
using low::LowShardId;
using low::TileWork;

// Fill value for dense buffers before shards are read into them, so an element that no shard
// writes stays NaN.
constexpr float nothing = std::numeric_limits<float>::quiet_NaN();

using detail::malformed;
using detail::text;

// The work of one region on every tile, tile t's list at position t.
using Lists = std::vector<const std::vector<TileWork>*>;

// Runs a whole program against one shard store: `run` writes the inputs into their shards, steps
// the per-tile work lists in lockstep through `run_lists`, and gathers the outputs back from their
// shards. Kernel runs reuse the buffer members below between calls.
class Machine {
 public:
  Machine(const low::LowProgram& program, detail::ShardStore store)
      : program_(program), store_(std::move(store)) {}

  // The steps run in a fixed order. Every input value's shards are checked and the inputs are
  // matched against those shapes before any shard is written. The tile count is checked before any
  // work runs, and outputs are read only after all work has finished.
  std::expected<std::vector<Tensor>, SimError> run(std::span<const Tensor> inputs) {
    std::vector<const TensorShape*> shapes;
    for (const low::LowInput& input : program_.inputs) {
      // All shards of an input must exist and share one shape, and that shape is what
      // `check_inputs` compares the caller's tensor against.
      VORN_TRY(const TensorShape* shape,
               value_shape(input.shards, [&] { return text("input ", input.value); }));
      shapes.push_back(shape);
    }
    VORN_TRY_VOID(detail::check_inputs(inputs, shapes));
    // The whole input tensor is handed to every shard listed for the input, and the store writes
    // it into each one.
    for (std::size_t i = 0; i < inputs.size(); ++i) {
      for (const LowShardId shard : program_.inputs[i].shards) {
        store_.write_rounded(shard, inputs[i].data);
      }
    }
    // Tile t's list must sit at position t. `run_kernel` compares an output shard's tile with that
    // position, so a missing or extra list would put runs on the wrong tiles.
    if (program_.tiles.size() != program_.tile_count) {
      return malformed(text("the program has ", program_.tiles.size(), " work lists for ",
                            program_.tile_count, " tiles"));
    }
    Lists lists;
    for (const low::TileWorkList& list : program_.tiles) lists.push_back(&list.work);
    VORN_TRY_VOID(run_lists(lists, 0));
    std::vector<Tensor> outputs;
    for (const low::LowValue& output : program_.outputs) {
      VORN_TRY(const TensorShape* shape,
               value_shape(output.shards, [&] { return text("output ", output.value); }));
      // The output tensor starts all NaN, so any element that none of the value's shards writes
      // comes out as NaN.
      Tensor tensor{*shape, std::vector<float>(shape->elements(), nothing)};
      // Backwards, so that the first shard holding an element decides it.
      for (auto shard = output.shards.rbegin(); shard != output.shards.rend(); ++shard) {
        // Say shards [A, B] both hold element 0. B is read first and A second, so A's value is the
        // one that stays.
        store_.read_into(*shard, tensor.data);
      }
      outputs.push_back(std::move(tensor));
    }
    return outputs;
  }

 private:
  // Succeeds when `shard` exists; `where()` says where it is named, for the message.
  template <class Where>
  std::expected<void, SimError> check(LowShardId shard, const Where& where) const {
    if (store_.exists(shard)) return {};
    return malformed(text(where(), ": shard ", shard, " does not exist"));
  }

  // The shape of the value whose shards `shards` are: all exist and share one shape.
  template <class Where>
  std::expected<const TensorShape*, SimError> value_shape(const std::vector<LowShardId>& shards,
                                                          const Where& where) const {
    // Rejected before `shards.front()` is used, since an empty list has no front.
    if (shards.empty()) return malformed(where() + " lists no shard");
    // Every shard's existence is checked before `store_.shard` is called on any of them.
    for (const LowShardId shard : shards) VORN_TRY_VOID(check(shard, where));
    const TensorShape* shape = &store_.shard(shards.front()).tensor_type.shape;
    for (const LowShardId shard : shards) {
      if (store_.shard(shard).tensor_type.shape != *shape) {
        return malformed(text(where(), ": shard ", shard, " belongs to a value of shape ",
                              store_.shard(shard).tensor_type.shape, ", not ", *shape));
      }
    }
    return shape;
  }

  // Every tile's list must have the same length, and item i must be of the same kind on every
  // tile. Items run in order, and each item finishes on all tiles before the next one starts. So
  // an exchange sees every tile's earlier kernel results. `depth` counts the repeats that enclose
  // these lists.
  std::expected<void, SimError> run_lists(const Lists& lists, std::size_t depth) {
    // With no tiles there is nothing to compare against tile 0, and nothing runs.
    if (lists.empty()) return {};
    const std::size_t length = lists.front()->size();
    for (std::size_t tile = 1; tile < lists.size(); ++tile) {
      if (lists[tile]->size() != length) {
        return malformed(text("tile ", tile, " has ", lists[tile]->size(),
                              " work items where tile 0 has ", length));
      }
    }
    for (std::size_t item = 0; item < length; ++item) {
      const TileWork& first = (*lists.front())[item];
      for (std::size_t tile = 1; tile < lists.size(); ++tile) {
        if ((*lists[tile])[item].index() != first.index()) {
          return malformed(text("work item ", item, " of tile ", tile,
                                " is of another kind than on tile 0"));
        }
      }
      // An exchange runs once for all tiles and a kernel runs once per tile. Any other kind goes
      // to `run_repeat`, which reads it as a repeat.
      if (const auto* exchange = first.get_if<TileWork::Exchange>()) {
        VORN_TRY_VOID(run_exchange(lists, item, exchange->phase));
      } else if (first.is<TileWork::Kernel>()) {
        for (std::size_t tile = 0; tile < lists.size(); ++tile) {
          // The kind check above guarantees every tile's item is a kernel, so `get_if` does not
          // yield null here.
          VORN_TRY_VOID(run_kernel(*(*lists[tile])[item].get_if<TileWork::Kernel>(), tile));
        }
      } else {
        // Nested work runs one level deeper, which is how `run_repeat` can enforce the nesting
        // limit.
        VORN_TRY_VOID(run_repeat(lists, item, depth + 1));
      }
    }
    return {};
  }

  // Every tile must name the same phase, and the phase must exist. Each transfer then copies its
  // source into each destination in listed order. A later transfer that reads an earlier one's
  // destination therefore sees the copied contents.
  std::expected<void, SimError> run_exchange(const Lists& lists, std::size_t item,
                                             low::ExchangePhaseId phase) {
    for (std::size_t tile = 1; tile < lists.size(); ++tile) {
      if ((*lists[tile])[item].get_if<TileWork::Exchange>()->phase != phase) {
        return malformed(text("work item ", item, " of tile ", tile, " takes part in another ",
                              "exchange than tile 0's ", phase));
      }
    }
    // The phase id is checked against the program's phase table before the table is indexed.
    if (phase.index() >= program_.exchange_phases.size()) {
      return malformed(text("exchange phase ", phase, " does not exist"));
    }
    const auto where = [&] { return text("exchange ", phase); };
    for (const low::LogicalExchange& transfer : program_.exchange_phases[phase.index()].transfers) {
      VORN_TRY_VOID(check(transfer.source, where));
      for (const LowShardId destination : transfer.destinations) {
        VORN_TRY_VOID(check(destination, where));
        VORN_TRY_VOID(store_.copy(destination, transfer.source));
      }
    }
    return {};
  }

  // The output shard must exist and lie on `tile`. Each operand is gathered into a dense buffer
  // from this tile's shards only. Shapes are then checked against the kernel, the output's logical
  // box is computed, and that box is written back to the shard.
  std::expected<void, SimError> run_kernel(const low::KernelRun& run, std::size_t tile) {
    const auto where = [&] { return text("tile ", tile, ": the run writing ", run.output); };
    VORN_TRY_VOID(check(run.output, where));
    const low::LowShard& output = store_.shard(run.output);
    if (output.tile != tile) {
      return malformed(text(where(), ": the shard lies on tile ", output.tile));
    }
    const detail::ElementKernel kernel = detail::kernel_of(run.kernel);
    // `operands_` only grows, so the dense buffers keep their storage across runs. It is resized
    // before the loop so that the references placed in `views_` stay valid while the loop runs.
    operands_.resize(std::max(operands_.size(), run.inputs.size()));
    shapes_.clear();
    views_.clear();
    // The logical region of the output shard; the result holds exactly its elements.
    const detail::Box& box = store_.logical_box(run.output);
    for (std::size_t i = 0; i < run.inputs.size(); ++i) {
      const std::vector<LowShardId>& shards = run.inputs[i].shards;
      // A run whose output shard holds no logical element reads nothing, and a program that
      // copies only what runs read lists no shard for its operands.
      if (shards.empty() && box.elements() == 0) {
        store_.write_box(run.output, {});
        return {};
      }
      VORN_TRY(const TensorShape* shape,
               value_shape(shards, [&] { return text(where(), ", operand ", i); }));
      std::vector<float>& dense = operands_[i];
      // The buffer spans the operand value's whole shape, and elements held by no local shard stay
      // NaN.
      dense.assign(shape->elements(), nothing);
      // Backwards, so that the first listed shard holding an element decides it; shards on
      // other tiles are not the run's to read.
      for (auto shard = shards.rbegin(); shard != shards.rend(); ++shard) {
        // A shard on another tile is skipped even when it holds the element.
        if (store_.shard(*shard).tile == tile) store_.read_into(*shard, dense);
      }
      shapes_.push_back(shape);
      views_.push_back(detail::Operand{shape, dense});
    }
    const TensorShape& shape = output.tensor_type.shape;
    if (auto fits = detail::check_shapes(kernel, shapes_, shape); !fits) {
      return malformed(text(where(), ": ", fits.error()));
    }
    // The result is zero-filled to the box size before `compute` writes it.
    result_.assign(box.elements(), 0.0F);
    // Results are computed at the precision of the output shard's format.
    detail::compute(kernel, views_, shape, box, output.tensor_type.format.precision, result_);
    store_.write_box(run.output, result_);
    return {};
  }

  // Checks that every shard `shards` names exists and lies on `tile`.
  template <class Where>
  std::expected<void, SimError> check_local(std::span<const LowShardId> shards, std::size_t tile,
                                            const Where& where) const {
    // Existence is checked first, so `store_.shard` is only called on shards that exist.
    for (const LowShardId shard : shards) {
      VORN_TRY_VOID(check(shard, where));
      if (store_.shard(shard).tile != tile) {
        return malformed(
            text(where(), ": shard ", shard, " lies on tile ", store_.shard(shard).tile));
      }
    }
    return {};
  }

  // Every tile's repeat is validated before any shard changes: the same count, local carried,
  // invariant and iterated shards, and sequences long enough. Then arguments are seeded from
  // initial and invariant inputs. Each iteration loads the k-th iterated shard, runs all bodies in
  // lockstep and feeds yields back into carried arguments. At the end, arguments are copied into
  // results.
  std::expected<void, SimError> run_repeat(const Lists& lists, std::size_t item,
                                           std::size_t depth) {
    // The outermost repeat arrives with depth 1. With a limit of 2, a third nested repeat has
    // depth 3 and fails here before any shard changes.
    if (depth > graph::max_repeat_nesting) {
      return std::unexpected(SimError::NestingTooDeep{graph::max_repeat_nesting});
    }
    std::vector<const low::RepeatRun*> runs;
    Lists bodies;
    for (std::size_t tile = 0; tile < lists.size(); ++tile) {
      const low::RepeatRun& run = *(*lists[tile])[item].get_if<TileWork::Repeat>();
      const auto where = [&] { return text("tile ", tile, ": the repeat at work item ", item); };
      // Every tile's count is compared with tile 0's, which is the first entry pushed into `runs`.
      if (!runs.empty() && run.count != runs.front()->count) {
        return malformed(text(where(), " runs ", run.count, " times, tile 0's ",
                              runs.front()->count));
      }
      for (const low::RepeatCarried& carried : run.carried) {
        const LowShardId shards[] = {carried.initial, carried.argument, carried.yielded,
                                     carried.result};
        VORN_TRY_VOID(check_local(shards, tile, where));
      }
      for (const low::RepeatInvariant& invariant : run.invariants) {
        const LowShardId shards[] = {invariant.input, invariant.argument};
        VORN_TRY_VOID(check_local(shards, tile, where));
      }
      for (const low::RepeatIterated& iterated : run.iterated) {
        // Iteration k reads `inputs[k]` for every k below `count`, so a sequence of 3 shards fails
        // for count 4.
        if (iterated.inputs.size() < run.count) {
          return malformed(text(where(), ": a sequence holds ", iterated.inputs.size(),
                                " shards, fewer than ", run.count));
        }
        VORN_TRY_VOID(check_local(iterated.inputs, tile, where));
        // The single argument shard is wrapped as a one-element span so that `check_local` can
        // take it.
        VORN_TRY_VOID(check_local(std::span(&iterated.argument, 1), tile, where));
      }
      runs.push_back(&run);
      bodies.push_back(&run.body.work);
    }
    for (const low::RepeatRun* run : runs) {
      for (const low::RepeatCarried& carried : run->carried) {
        VORN_TRY_VOID(store_.copy(carried.argument, carried.initial));
      }
      for (const low::RepeatInvariant& invariant : run->invariants) {
        VORN_TRY_VOID(store_.copy(invariant.argument, invariant.input));
      }
    }
    std::vector<std::vector<float>> yielded;
    // The count is tile 0's, which the earlier check made equal on every tile. With count 0 the
    // body never runs, and each result gets its initial value through the argument.
    for (std::uint32_t k = 0; k < runs.front()->count; ++k) {
      for (const low::RepeatRun* run : runs) {
        for (const low::RepeatIterated& iterated : run->iterated) {
          VORN_TRY_VOID(store_.copy(iterated.argument, iterated.inputs[k]));
        }
      }
      // Bodies run at this repeat's depth, so a repeat inside them arrives at `depth + 1`.
      VORN_TRY_VOID(run_lists(bodies, depth));
      for (const low::RepeatRun* run : runs) {
        // All yields are read before any carried argument changes: a yield may be an argument.
        yielded.clear();
        for (const low::RepeatCarried& carried : run->carried) {
          // The contents are stored as vectors, so the values survive a later `restore` into an
          // argument that is also some carried entry's yield.
          yielded.push_back(store_.contents(carried.yielded));
        }
        for (std::size_t i = 0; i < run->carried.size(); ++i) {
          const low::RepeatCarried& carried = run->carried[i];
          VORN_TRY_VOID(store_.restore(carried.argument, carried.yielded, yielded[i]));
        }
      }
    }
    // Results take the arguments as they stand after the last iteration.
    for (const low::RepeatRun* run : runs) {
      for (const low::RepeatCarried& carried : run->carried) {
        VORN_TRY_VOID(store_.copy(carried.result, carried.argument));
      }
    }
    return {};
  }

  const low::LowProgram& program_;
  detail::ShardStore store_;
  // Buffers reused by every kernel run: the operands gathered on the tile, their shapes and
  // views, and the result.
  std::vector<std::vector<float>> operands_;
  std::vector<const TensorShape*> shapes_;
  std::vector<detail::Operand> views_;
  std::vector<float> result_;
};

}  // namespace

// Before the store is built, `sizes` gathers each shard's full shape and its physical box. For
// example, an extent starting at 4 with physical end 12 gives a dimension of 8. `check` runs on
// all of them first. Store creation and the run then happen inside `guard`.
std::expected<std::vector<Tensor>, SimError> simulate(const low::LowProgram& program,
                                                      std::span<const Tensor> inputs) {
  detail::Sizes sizes;
  for (const low::LowShard& shard : program.shards) {
    sizes.add(shard.tensor_type.shape);
    graph::TensorShape box;
    box.dimensions.reserve(shard.extents.size());
    for (const low::ShardExtent& extent : shard.extents) {
      box.dimensions.push_back(extent.physical_end - extent.start);
    }
    sizes.add(box);
  }
  VORN_TRY_VOID(sizes.check());
  return sizes.guard([&]() -> std::expected<std::vector<Tensor>, SimError> {
    VORN_TRY(detail::ShardStore store, detail::ShardStore::create(program));
    return Machine(program, std::move(store)).run(inputs);
  });
}

}  // namespace vorn::codegen::sim
