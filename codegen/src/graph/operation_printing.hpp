// Indented rendering of operations, shared by the operation and graph listings.
#pragma once

#include <cstddef>
#include <ostream>

#include "vorn/codegen/graph/operation.hpp"

namespace vorn::codegen::graph::detail {

/// Writes `operation`, which lies inside `depth` repeat bodies, on one line starting `indent`
/// blanks in; a repeat's body follows on further lines, two blanks deeper. A body deeper than
/// `max_repeat_nesting` is written as a short elided marker, so the recursion stays bounded.
void print_operation(std::ostream& out, const Operation& operation, std::size_t indent,
                     std::size_t depth);

}  // namespace vorn::codegen::graph::detail
