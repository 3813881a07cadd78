// Limits every stage enforces on the structure of a program.
#pragma once

#include <cstddef>

namespace vorn::codegen::graph {

/// The deepest nesting of repeat bodies any stage accepts: a repeat at the top level is at
/// depth 1, a repeat in its body at depth 2. Deeper programs are rejected with an error value
/// rather than recursed into, so no stage's stack use grows without bound.
inline constexpr std::size_t max_repeat_nesting = 256;

}  // namespace vorn::codegen::graph
