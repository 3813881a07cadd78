// mid::verify, which checks the invariants that the mid-level lowering guarantees.
#pragma once

#include <expected>

#include "vorn/codegen/mid/mid_graph.hpp"
#include "vorn/codegen/mid/verify_error.hpp"

namespace vorn::codegen::mid {

/// Checks `graph` against the invariants of a lowered graph and returns the first violation:
/// - every value's id is its position in `values`;
/// - every value is defined once (as a graph input, an operation result or a body argument),
///   and every operation input, repeat sequence entry, body yield and graph output is defined
///   before it is read, in the same region (a body sees only its arguments and its values);
/// - a kernel operation has one result, records requirements, and its inputs and result have
///   exactly the formats of those requirements;
/// - a cast or rearrangement has one input and one result, records no requirements, and
///   changes exactly the precision or exactly the layout it names from and to (shape and
///   origin stay);
/// - a repeat has as many inputs, results, body arguments and yields as its carried and
///   invariant counts and sequences imply, every sequence holds at least `count` values of its
///   first value's type, each body argument has the type of the input or first sequence value
///   it receives, each yield and result the type of its carried input, and it nests no deeper
///   than `graph::max_repeat_nesting`;
/// - every recorded cost is the saturating sum of its operations (a body, the graph) or the
///   saturating product of body cost and count (a repeat).
/// Runs in time linear in the size of the graph.
[[nodiscard]] std::expected<void, VerifyError> verify(const MidGraph& graph);

}  // namespace vorn::codegen::mid
