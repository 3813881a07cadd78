// Limits every stage enforces on the structure of a program.
#pragma once

#include <cstddef>

namespace vorn::codegen::graph {

/// The deepest nesting of repeat bodies any stage accepts: a repeat at the top level is at
/// depth 1, a repeat in its body at depth 2. Deeper programs are rejected with an error value
/// rather than recursed into, so no stage's stack use grows without bound:
/// - the graph builder refuses an operation that would nest deeper (`GraphError::NestingTooDeep`);
/// - `mid::lower_operations`, `mid::lower_repeat` and `low::lower_to_tiles` walk their input
///   without recursion first and return `NestingTooDeep` for hand-built deeper structures;
/// - the listings of every stage write a body deeper than the limit as one elided marker.
///
/// Structures built by hand (graph `Repeat` kinds, mid-level repeats, tile work lists) may
/// nest deeper than the limit. Destroying them takes nested bodies apart one level at a time,
/// so it works at any depth. Copying and comparing them with `==` recurse once per level:
/// fine for everything the stages accept, and in an optimised build with the usual 8 MiB
/// stack also for 50,000 levels, but not without bound (an AddressSanitizer build without
/// optimisation overflows from a few thousand levels). Move such structures rather than copy
/// them.
inline constexpr std::size_t max_repeat_nesting = 256;

}  // namespace vorn::codegen::graph
