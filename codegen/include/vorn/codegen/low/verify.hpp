// low::verify, which checks the invariants of the tile program model.
#pragma once

#include <expected>

#include "vorn/codegen/low/low_program.hpp"
#include "vorn/codegen/low/verify_error.hpp"

namespace vorn::codegen::low {

/// Checks `program` against the invariants of the tile program model and returns the first
/// violation, in this order:
/// - the tile count is at least 1 and list t of `tiles` is tile t's;
/// - shard and phase ids are their positions; canonical shards come first, value by value and
///   tile by tile (value v on tile t is shard v x tile_count + t), each with its value's one
///   type and the extents `shard_extents` gives for its tile; every other shard is an
///   `ExchangeCopy` of a canonical shard, on another tile, with equal type and extents;
/// - every phase has transfers, sorted by ascending source with one per source, each from a
///   canonical shard to copies of it on distinct tiles; every copy is the destination of
///   exactly one transfer;
/// - all tiles' lists of one region hold the same kinds of items in the same order, naming the
///   same phase, running the same operation or repeating the same loop, through every repeat
///   body; each kernel run's output is its tile's canonical shard of the value it computes,
///   and each operand lists, for every tile in order, the shard on the run's tile that holds
///   that tile's canonical shard of one value (in a program lowered with
///   `Residency::NeededShards`, recognised by an operand that lists another number of
///   shards, every operand lists, in that way, exactly the shards the run reads); operand
///   and output formats match the requirements the run records, or what its cast or
///   rearrangement changes; a repeat names its tile's canonical shards, of equal type in
///   each carried, invariant and iterated entry, lists `count` inputs per sequence, carries
///   its tile's body list, and nests no deeper than
///   `graph::max_repeat_nesting`;
/// - every phase is announced once in the region it belongs to (in every tile's list of it);
/// - inputs and outputs list their value's canonical shards in tile order.
/// Runs in time linear in the size of the program.
[[nodiscard]] std::expected<void, VerifyError> verify(const LowProgram& program);

}  // namespace vorn::codegen::low
