// The invariants that mid-level and tile lowering state of their results, checked in one
// pass each without recursion (bodies may nest deeply).
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

#include "fuzz_support.hpp"
#include "vorn/codegen/graph/compute_graph.hpp"
#include "vorn/codegen/low.hpp"
#include "vorn/codegen/mid.hpp"
#include "vorn/codegen/sim.hpp"
#include "vorn/support/arithmetic.hpp"

namespace vorn::fuzz {

namespace graph = codegen::graph;
namespace mid = codegen::mid;
namespace low = codegen::low;

/// A shape's element count is the product of its extents, 0 whenever one is 0. A product that
/// does overflow 64 bits stops the process by design, so such shapes are not counted.
inline void check_elements(const graph::TensorShape& shape) {
  // The product is built with checked multiplication. After an overflow it falls back to 0 and
  // stays there, so the separate flag is what remembers the overflow. For example, extents {2, 3,
  // 4} give 24.
  std::uint64_t product = 1;
  bool overflows = false;
  bool zero = false;
  // Every extent is visited even after a 0 or an overflow, so a 0 that comes after an overflowing
  // prefix is still seen.
  for (const std::uint32_t extent : shape.dimensions) {
    zero = zero || extent == 0;
    const auto next = support::checked_mul<std::uint64_t>(product, extent);
    overflows = overflows || !next;
    product = next.value_or(0);
  }
  // A zero extent is checked before overflow. {2^40, 2^40, 0} overflows at the second extent, yet
  // its element count must still be 0.
  if (zero) {
    require(shape.elements() == 0, "a shape with an extent of 0 has elements");
  } else if (!overflows) {
    require(shape.elements() == product, "a shape's element count is not its extents' product");
  }
}

/// Checks what a lowered graph promises: ids equal positions, every id names a value, kernels
/// read their inputs in exactly the required formats, conversions change what they say, each
/// sequence of a repeat holds `count` values of one format, inputs and outputs correspond to
/// the graph's, and the cost is the sum of the top-level costs.
inline void check_mid(const mid::MidGraph& lowered, const graph::ComputeGraph& source,
                      const mid::LoweringConfig& config) {
  // Ids must equal positions first, because `known` and `format` below index `values` directly by
  // id.
  const std::vector<mid::MidValue>& values = lowered.values;
  for (std::size_t i = 0; i < values.size(); ++i) {
    require(values[i].id.index() == i, "a mid-level value id differs from its position");
  }
  // An id counts as known only when it lies inside the value list; no other property is checked.
  auto known = [&](mid::MidValueId id) { return id.index() < values.size(); };
  // Besides comparing formats, this lambda is called with the result discarded, to check only that
  // an id names an existing value.
  auto format = [&](mid::MidValueId id) -> const mid::TensorFormat& {
    require(known(id), "a mid-level operation names a value that does not exist");
    return values[id.index()].tensor_type.format;
  };

  // Inputs are matched by position: the i-th mid-level input must carry the name and kind of the
  // i-th graph input.
  require(lowered.inputs.size() == source.inputs().size(),
          "mid-level inputs differ from the graph's");
  for (std::size_t i = 0; i < lowered.inputs.size(); ++i) {
    const mid::MidInput& input = lowered.inputs[i];
    const graph::GraphInput& original = source.inputs()[i];
    require(input.name == original.name && input.kind == original.kind && known(input.value),
            "a mid-level input differs from its graph input");
    // The value is indexed only after the check above has tested `known(input.value)`.
    const mid::MidValue& value = values[input.value.index()];
    // The configuration is keyed by the graph's value. An input with no entry fails just as one
    // whose format differs from the configured one does.
    const auto configured = config.inputs.find(original.value);
    require(configured != config.inputs.end() && value.origin == original.value &&
                value.tensor_type.shape == original.shape &&
                value.tensor_type.format == configured->second,
            "a mid-level input does not have its configured type");
  }
  // Output i must be a value whose origin is graph output i, so outputs keep both their order and
  // their count.
  require(lowered.outputs.size() == source.outputs().size(), "a graph output is not lowered");
  for (std::size_t i = 0; i < lowered.outputs.size(); ++i) {
    require(known(lowered.outputs[i]) &&
                values[lowered.outputs[i].index()].origin == source.outputs()[i],
            "a mid-level output does not stand for its graph output");
  }

  // Only top-level operations are summed; costs inside repeat bodies are not added here. For
  // example, top-level costs 5 and 7 require an `estimated_cost` of 12.
  std::uint64_t cost = 0;
  bool cost_overflows = false;
  for (const mid::MidOperation& operation : lowered.operations) {
    const auto sum = support::checked_add(cost, operation.estimated_cost);
    cost_overflows = cost_overflows || !sum;
    cost = sum.value_or(0);
  }
  // When the sum overflows 64 bits, no expected total is defined and the comparison is skipped.
  require(cost_overflows || cost == lowered.estimated_cost,
          "the graph cost is not the sum of its operations'");

  // An explicit stack replaces recursion. Repeat bodies are pushed at the Repeat case and checked
  // later; the order does not matter because each check looks at one operation only.
  std::vector<const std::vector<mid::MidOperation>*> pending{&lowered.operations};
  while (!pending.empty()) {
    const std::vector<mid::MidOperation>& operations = *pending.back();
    pending.pop_back();
    for (const mid::MidOperation& operation : operations) {
      // Each remaining check in this loop looks at a single operation, so operations at any depth
      // are checked alike.
      require(operation.source.has_value(), "a mid-level operation has no source");
      for (const mid::MidValueId id : operation.inputs) format(id);
      for (const mid::MidValueId id : operation.results) format(id);
      // Requirements must be present exactly when the kind is Kernel, which lets the Kernel case
      // dereference them.
      require(operation.kernel_requirements.has_value() ==
                  operation.kind.is<mid::MidOperationKind::Kernel>(),
              "kernel requirements on an operation other than a kernel, or missing");
      operation.kind.visit(support::overloaded{
          [&](const mid::MidOperationKind::Kernel&) {
            const mid::KernelRequirements& requirements = *operation.kernel_requirements;
            // This size check comes before the loop and before `results[0]` is read, so those
            // indexes stay in range.
            require(operation.inputs.size() == requirements.inputs.size() &&
                        operation.results.size() == 1,
                    "a kernel's operands differ from its requirements");
            for (std::size_t i = 0; i < operation.inputs.size(); ++i) {
              require(format(operation.inputs[i]) == requirements.inputs[i].format,
                      "a kernel reads an input in another format than it requires");
            }
            require(format(operation.results[0]) == requirements.output.format,
                    "a kernel's result is not in its output format");
          },
          [&](const mid::MidOperationKind::CastPrecision& cast) {
            // Casts are checked for exactly one operand on each side, which the two reads of
            // element 0 below depend on.
            require(operation.inputs.size() == 1 && operation.results.size() == 1,
                    "a cast without one input and one result");
            const mid::TensorFormat& from = format(operation.inputs[0]);
            const mid::TensorFormat& to = format(operation.results[0]);
            // Only the precision may change, and it must change exactly as the cast declares, from
            // `cast.from` to `cast.to`; the layout must be carried over unchanged.
            require(
                from.precision == cast.from && to.precision == cast.to && from.layout == to.layout,
                "a cast changes something else than its precisions");
          },
          [&](const mid::MidOperationKind::Rearrange& rearrange) {
            require(operation.inputs.size() == 1 && operation.results.size() == 1,
                    "a rearrangement without one input and one result");
            const mid::TensorFormat& from = format(operation.inputs[0]);
            const mid::TensorFormat& to = format(operation.results[0]);
            // This mirrors the cast check: the layouts must match the rearrangement's fields and
            // the precision must stay the same.
            require(from.layout == rearrange.from && to.layout == rearrange.to &&
                        from.precision == to.precision,
                    "a rearrangement changes something else than its layouts");
          },
          [&](const mid::MidOperationKind::Repeat& repeat) {
            // Body arguments and yields only need to name existing values; their formats are not
            // compared here.
            for (const mid::MidValueId id : repeat.body.arguments) format(id);
            for (const mid::MidValueId id : repeat.body.yields) format(id);
            for (const std::vector<mid::MidValueId>& sequence : repeat.iterated_inputs) {
              // Each sequence holds `count` ids, for example 4 ids for a count of 4, all in the
              // format of the first one. With a count of 0 the sequence is empty and `front` is
              // never reached.
              require(sequence.size() == repeat.count,
                      "an iterated sequence does not hold one value per iteration");
              for (const mid::MidValueId id : sequence) {
                require(format(id) == format(sequence.front()),
                        "the values of an iterated sequence differ in format");
              }
            }
            pending.push_back(&repeat.body.operations);
          },
      });
    }
  }
}

/// An estimate of the shards that tile lowering creates: each operand read on each tile of a
/// group of `tiles` may make copies of every shard of the operand. 0 when some value declares
/// another tile count, which tile lowering must find before it does any work.
inline std::uint64_t tile_work(const mid::MidGraph& lowered, std::uint16_t tiles) {
  // A single value with another tile count makes the estimate 0, matching what tile lowering
  // refuses before it starts.
  for (const mid::MidValue& value : lowered.values) {
    if (value.tensor_type.format.layout.tiling.tile_count != tiles) return 0;
  }
  // The tile count is widened to 64 bits before it is multiplied.
  const std::uint64_t group = tiles;
  // This term covers one canonical shard per value on each tile of the group.
  std::uint64_t work = lowered.values.size() * group;
  std::vector<const std::vector<mid::MidOperation>*> pending{&lowered.operations};
  while (!pending.empty()) {
    const std::vector<mid::MidOperation>& operations = *pending.back();
    pending.pop_back();
    for (const mid::MidOperation& operation : operations) {
      // Each operand and the result may be copied to every tile from every tile. For example, 4
      // tiles and 2 inputs add (2 + 1) * 4 * 4 = 48. A body is counted once, not once per
      // iteration.
      work += (operation.inputs.size() + 1) * group * group;
      if (const auto* repeat = operation.kind.get_if<mid::MidOperationKind::Repeat>()) {
        pending.push_back(&repeat->body.operations);
      }
    }
  }
  return work;
}

/// Checks what a tile program promises: canonical shards numbered v * tile_count + t, copies
/// after them on other tiles than their sources, ids equal positions, transfers sorted and
/// made of copies, every shard a run names on the run's tile, the same exchanges announced on
/// every tile, and inputs and outputs resolved to their canonical shards. With all shards
/// resident, every operand lists one shard per tile.
inline void check_low(const low::LowProgram& program, const mid::MidGraph& source,
                      const low::LowLoweringConfig& config) {
  // The program must agree with the configured tile count, and it must hold one work list per
  // tile.
  const std::uint16_t tile_count = config.tile_count;
  using low::LowShardId;
  using low::ShardDefinition;
  const std::size_t tiles = tile_count;
  require(program.tile_count == tile_count && program.tiles.size() == tiles,
          "a tile program without one work list per tile");
  // The first values * tiles shards are canonical; every shard after them must be an exchange
  // copy.
  const std::size_t canonical = source.values.size() * tiles;
  require(program.shards.size() >= canonical, "a value without one shard per tile");
  for (std::size_t i = 0; i < program.shards.size(); ++i) {
    const low::LowShard& shard = program.shards[i];
    require(shard.id.index() == i && shard.tile < tiles, "a shard id differs from its position");
    // With 4 tiles, shard 9 must define value 9 / 4 = 2 on tile 9 % 4 = 1.
    if (i < canonical) {
      const auto* value = shard.definition.get_if<ShardDefinition::Value>();
      require(value != nullptr && value->value.index() == i / tiles && shard.tile == i % tiles,
              "a canonical shard is not numbered value * tile_count + tile");
    } else {
      // A copy's source must lie in the canonical range, so copies of copies fail. The copy must
      // also sit on another tile and keep its source's type and extents.
      const auto* copy = shard.definition.get_if<ShardDefinition::ExchangeCopy>();
      require(copy != nullptr && copy->source.index() < canonical, "a copy of no canonical shard");
      const low::LowShard& original = program.shards[copy->source.index()];
      require(original.tile != shard.tile && original.tensor_type == shard.tensor_type &&
                  original.extents == shard.extents,
              "a copy differs from its source or lies on its tile");
    }
  }
  // Every shard lookup below goes through this range check.
  auto shard = [&](LowShardId id) -> const low::LowShard& {
    require(id.index() < program.shards.size(), "a shard id names no shard");
    return program.shards[id.index()];
  };
  // A canonical list names value * tiles + t at position t, so it lists each tile once, in tile
  // order.
  auto canonical_shards = [&](mid::MidValueId value, const std::vector<LowShardId>& shards) {
    require(shards.size() == tiles, "a value without one shard per tile");
    for (std::size_t t = 0; t < tiles; ++t) {
      require(shards[t].index() == value.index() * tiles + t, "a value's shards are not canonical");
    }
  };

  // Phases are numbered by position and none may be empty.
  for (std::size_t i = 0; i < program.exchange_phases.size(); ++i) {
    const low::ExchangePhase& phase = program.exchange_phases[i];
    require(phase.id.index() == i && !phase.transfers.empty(), "an empty or misnumbered phase");
    for (std::size_t k = 0; k < phase.transfers.size(); ++k) {
      const low::LogicalExchange& transfer = phase.transfers[k];
      // Sources must be strictly ascending, which also forbids two transfers of the same source
      // within one phase.
      require(k == 0 || phase.transfers[k - 1].source < transfer.source,
              "transfers are not sorted by ascending source");
      require(!transfer.destinations.empty(), "a transfer without destinations");
      for (std::size_t d = 0; d < transfer.destinations.size(); ++d) {
        const auto* copy =
            shard(transfer.destinations[d]).definition.get_if<ShardDefinition::ExchangeCopy>();
        require(copy != nullptr && copy->source == transfer.source,
                "a transfer's destination is no copy of its source");
        // Destination tiles must be strictly ascending, so a transfer reaches each tile at most
        // once.
        require(d == 0 ||
                    shard(transfer.destinations[d - 1]).tile < shard(transfer.destinations[d]).tile,
                "destinations are not sorted by ascending tile");
      }
    }
  }

  // Program inputs and outputs correspond by position to the mid-level graph's, and each resolves
  // to its canonical shards.
  require(program.inputs.size() == source.inputs.size() &&
              program.outputs.size() == source.outputs.size(),
          "program inputs or outputs differ from the mid-level graph's");
  for (std::size_t i = 0; i < program.inputs.size(); ++i) {
    require(program.inputs[i].value == source.inputs[i].value, "a program input is another value");
    canonical_shards(program.inputs[i].value, program.inputs[i].shards);
  }
  for (std::size_t i = 0; i < program.outputs.size(); ++i) {
    require(program.outputs[i].value == source.outputs[i], "a program output is another value");
    canonical_shards(program.outputs[i].value, program.outputs[i].shards);
  }

  // This records, per tile, the phases announced in its top-level list only. Exchanges inside
  // repeat bodies are checked for existence but are not recorded.
  std::vector<std::vector<low::ExchangePhaseId>> announced(tiles);
  for (std::size_t t = 0; t < tiles; ++t) {
    require(program.tiles[t].tile == t, "a work list of another tile");
    // Repeat bodies are pushed at the Repeat case, so nesting is walked without recursion. Each
    // body must also name the tile that owns it.
    std::vector<const low::TileWorkList*> pending{&program.tiles[t]};
    while (!pending.empty()) {
      const low::TileWorkList& list = *pending.back();
      pending.pop_back();
      require(list.tile == t, "a repeat body of another tile");
      for (const low::TileWork& work : list.work) {
        work.visit(support::overloaded{
            [&](const low::TileWork::Exchange& exchange) {
              require(exchange.phase.index() < program.exchange_phases.size(),
                      "an announced phase does not exist");
              // The address comparison tells the top-level list apart from the nested bodies.
              if (&list == &program.tiles[t]) announced[t].push_back(exchange.phase);
            },
            [&](const low::TileWork::Kernel& run) {
              // A run's output must be a canonical shard on its own tile, never a copy.
              require(shard(run.output).tile == t &&
                          shard(run.output).definition.is<ShardDefinition::Value>(),
                      "a kernel run's output is no canonical shard on its tile");
              for (const low::KernelOperand& operand : run.inputs) {
                // Under NeededShards an operand may list fewer shards than there are tiles. Either
                // way, every shard it lists must be on the run's tile, so data from other tiles
                // arrives only through copies.
                require(config.residency == low::Residency::NeededShards ||
                            operand.shards.size() == tiles,
                        "an operand without one shard per tile");
                for (const LowShardId id : operand.shards) {
                  require(shard(id).tile == t, "a kernel run reads a shard of another tile");
                }
              }
            },
            [&](const low::TileWork::Repeat& run) {
              // All four shards of a carried value must be on the running tile: the initial value,
              // the body argument, the yield and the result.
              for (const low::RepeatCarried& carried : run.carried) {
                require(shard(carried.initial).tile == t && shard(carried.argument).tile == t &&
                            shard(carried.yielded).tile == t && shard(carried.result).tile == t,
                        "a repeat carries a shard of another tile");
              }
              for (const low::RepeatInvariant& invariant : run.invariants) {
                require(shard(invariant.input).tile == t && shard(invariant.argument).tile == t,
                        "a repeat reads an invariant of another tile");
              }
              for (const low::RepeatIterated& iterated : run.iterated) {
                // Each iterated operand supplies one input shard per iteration, and all of them
                // are on this tile.
                require(iterated.inputs.size() == run.count && shard(iterated.argument).tile == t,
                        "a repeat iterates over another count or another tile's shards");
                for (const LowShardId id : iterated.inputs) {
                  require(shard(id).tile == t, "a repeat iterates over a shard of another tile");
                }
              }
              pending.push_back(&run.body);
            },
        });
      }
    }
    // Tiles are processed in order, so tile 0's list is already complete when every later tile is
    // compared with it.
    require(announced[t] == announced[0], "the tiles announce different exchange phases");
  }
}

/// Runs `lowered` and its tile program on the same inputs: when the mid-level graph runs, the
/// tile program must run too and compute its bits exactly.
inline void check_simulation(const mid::MidGraph& lowered, const low::LowProgram& program) {
  // The inputs are deterministic, so both evaluations see identical data.
  std::vector<codegen::sim::Tensor> inputs;
  inputs.reserve(lowered.inputs.size());
  for (const mid::MidInput& input : lowered.inputs) {
    const graph::TensorShape& shape = lowered.values[input.value.index()].tensor_type.shape;
    codegen::sim::Tensor tensor{shape, std::vector<float>(shape.elements())};
    for (std::size_t i = 0; i < tensor.data.size(); ++i) {
      // Entries are eighths from -1 to 1, which floats represent exactly. For input 0, entries 0
      // and 1 are -1.0 and -0.125; for input 1, entry 0 is -0.625. `inputs.size()` is the index of
      // the current input.
      tensor.data[i] =
          static_cast<float>(static_cast<int>((i * 7 + inputs.size() * 3) % 17) - 8) / 8.0F;
    }
    inputs.push_back(std::move(tensor));
  }
  // Both runs happen before either result is inspected.
  const auto expected = codegen::sim::evaluate(lowered, inputs);
  const auto simulated = codegen::sim::simulate(program, inputs);
  // The general `operation` builder takes result shapes unchecked; the reference semantics
  // refuse an operation whose shapes do not fit its kind, and only that.
  if (!expected) {
    // Any refusal other than Malformed fails the check. A Malformed graph leaves nothing to
    // compare, so the function returns.
    if (!expected.error().is<codegen::sim::SimError::Malformed>()) {
      fail("the reference semantics refuse a lowered mid-level graph: " +
           to_string(expected.error()));
    }
    return;
  }
  // Once the reference accepts the graph, the simulator must accept the tile program too.
  if (!simulated) {
    fail("the simulator refuses a lowered tile program: " + to_string(simulated.error()));
  }
  require(expected->size() == simulated->size(), "the tile program has other outputs");
  for (std::size_t i = 0; i < expected->size(); ++i) {
    // Outputs are compared bit for bit, with no tolerance.
    require(codegen::sim::same_bits((*expected)[i], (*simulated)[i]),
            "the tile program computes other bits than its mid-level graph");
  }
}

}  // namespace vorn::fuzz
