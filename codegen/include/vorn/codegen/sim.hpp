// Reference semantics: what a graph, a mid-level graph and a tile program compute.
#pragma once

#include <expected>
#include <span>
#include <vector>

#include "vorn/codegen/graph/compute_graph.hpp"
#include "vorn/codegen/low/low_program.hpp"
#include "vorn/codegen/mid/mid_graph.hpp"
#include "vorn/codegen/sim/rounding.hpp"
#include "vorn/codegen/sim/sim_error.hpp"
#include "vorn/codegen/sim/simulation_cost.hpp"
#include "vorn/codegen/sim/tensor.hpp"

namespace vorn::codegen::sim {

// What every operation computes. Shapes broadcast as in graph building: matrix axes are the
// two innermost, the axes in front of them are batch axes, aligned at the innermost axis,
// and an extent of 1 (or a missing axis) stands for any extent.
//
// - `Add`: left + right in float32, element by element, broadcast.
// - `Gelu`: 0.5x(1 + tanh(sqrt(2/pi)(x + 0.044715x^3))), computed in double precision and
//   rounded to float32.
// - `Gemm`: the batched matrix product, batches broadcast. Each output element is the sum
//   over the inner index k = 0, 1, ... of the float32 products left[i, k] x right[k, j]: the
//   running sum starts at +0 and adds one product at a time.
// - `FlashAttention`: softmax(q k^T / sqrt(head size)) v over the key rows, batches
//   broadcast. Per query row: score[m] = (sum over h of q[h] x k[m, h], accumulated like a
//   product) / sqrt(head size) in float32; weight[m] = exp(score[m] - the largest score)
//   in float32 (NaN when any score is NaN); then per output column j, numerator = sum over m
//   of weight[m] x v[m, j] and denominator = sum over m of weight[m], both accumulated, and
//   the result is numerator / denominator in float32 (NaN without key rows).
// - Accumulation: with `F32` the running sum is float32; with `F16` it is rounded to F16
//   after each term (the float32 sum of the running sum and the term, rounded).
// - Every result is rounded to the precision of the value it defines (`round_to`); a cast
//   rounds to its target precision; a rearrangement keeps every logical element; padding
//   elements are zero and never read.
//
// A graph runs in float32: every product accumulates in F32 and nothing is rounded. A
// repeat runs its body `count` times: the carried arguments start as the carried inputs,
// invariant arguments are the invariant inputs, the iterated argument of a sequence is its
// element k in iteration k, and after each iteration the yields become the carried
// arguments; the results are the carried arguments after the last iteration. Repeats
// nested deeper than `graph::max_repeat_nesting` are refused with `NestingTooDeep`.

/// Runs `graph` in float32 on `inputs`, one tensor per graph input in input order, and
/// returns one tensor per graph output in output order. A nested repeat iterating a
/// sequence reads the sequence's top-level values.
/// Errors: `InputCount`, `InputShape`, `InputData` for the inputs; `NestingTooDeep`;
/// `TooLarge` for a value whose element count overflows 64 bits or that memory cannot hold;
/// `Malformed` for an operation whose operands are undefined in its scope, whose shapes do
/// not fit its kind or its recorded result shapes, or a repeat whose parts do not fit.
[[nodiscard]] std::expected<std::vector<Tensor>, SimError> evaluate(
    const graph::ComputeGraph& graph, std::span<const Tensor> inputs);

/// Runs `graph` with every value rounded to its precision: inputs are rounded on entry,
/// each kernel accumulates in its kernel's accumulation precision (a product of `multiply`
/// operands, an attention in its `accumulate`), casts and rearrangements as above. Inputs
/// and outputs as for the compute graph; a sequence may hold more elements than `count`.
/// Errors as for the compute graph, `Malformed` also for a value used before it is defined.
[[nodiscard]] std::expected<std::vector<Tensor>, SimError> evaluate(
    const mid::MidGraph& graph, std::span<const Tensor> inputs);

/// Runs `program` tile by tile as the machine would, and reassembles its outputs.
///
/// Each shard stores its physical box (padding included). A shard holds nothing until it is
/// written, and an element of a shard that holds nothing reads as NaN. Each input tensor is
/// rounded into its input's canonical shards. The tiles' work lists then run in lockstep,
/// item by item (all tiles must hold items of the same kind at each position):
/// - `Exchange`: every transfer of the phase copies its source shard into its destinations;
/// - `Kernel`: each tile computes the logical elements of its output shard (which must lie
///   on that tile) from its operands. An operand element is read from the first listed
///   shard, among the operand's shards that lie on the run's tile, whose logical extents
///   contain it; an element no such shard contains reads as NaN. So a missing copy or
///   exchange shows up as a NaN in the results, never as a silent success;
/// - `Repeat`: all tiles' runs must have the same count; each tile's carried arguments are
///   set from their initial shards and invariant arguments from their inputs, then each
///   iteration k sets the iterated arguments from element k of their sequences, runs the
///   body lists in lockstep and moves the yielded shards into the carried arguments; at the
///   end the carried arguments are moved into the result shards.
/// Each output is reassembled from its canonical shards, an element from the first shard
/// in tile order that contains it. The arithmetic is that of `evaluate` on the mid-level
/// graph, element for element, so a correct tile lowering of a mid-level graph simulates to
/// exactly the bits that `evaluate` gives for that graph.
/// Errors: those of the inputs; `NestingTooDeep`; `TooLarge` also for a shard's padded box;
/// `Malformed` for a shard, phase or operand that does not exist or does not fit, work lists
/// that do not line up, or a kernel whose output shard lies on another tile.
[[nodiscard]] std::expected<std::vector<Tensor>, SimError> simulate(
    const low::LowProgram& program, std::span<const Tensor> inputs);

}  // namespace vorn::codegen::sim
