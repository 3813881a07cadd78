// The line-per-operation listing of mid-level operations and regions.
#include "operation_listing.hpp"

#include <string>

#include "vorn/codegen/graph/limits.hpp"
#include "vorn/support/print.hpp"

namespace vorn::codegen::mid::detail {
namespace {

void print_types(std::ostream& out, std::span<const MidValueId> ids,
                 std::span<const MidValue> values) {
  for (const MidValueId id : ids) {
    // Ids outside `values` are skipped, so an empty span adds nothing to the line.
    if (id.index() < values.size()) out << "  # " << id << ": " << values[id.index()].tensor_type;
  }
}

}  // namespace

void print_operation(std::ostream& out, const MidOperation& operation, std::size_t indent,
                     std::span<const MidValue> values, std::size_t depth) {
  out << std::string(indent, ' ');
  // The line reads: results, " = ", the kind, the input list straight after the kind, then the
  // estimated cost.
  support::print_list(out, operation.results) << " = " << operation.kind;
  support::print_list(out, operation.inputs) << "  cost " << operation.estimated_cost;
  // Operations that have a graph source name it, so a conversion can be traced back to the
  // operation that required it.
  if (operation.source) out << "  for " << *operation.source;
  // A repeat adds one "iterating" list per iterated sequence, then its result types. Its body then
  // opens on the same line, one level deeper.
  if (const MidRepeat* repeat = operation.kind.get_if<MidRepeat>()) {
    for (const std::vector<MidValueId>& sequence : repeat->iterated_inputs) {
      out << " iterating ";
      support::print_list(out, sequence);
    }
    print_types(out, operation.results, values);
    out << ' ';
    print_region(out, repeat->body, indent, values, depth + 1);
    // Returning here keeps the result types from being printed a second time for a repeat.
    return;
  }
  print_types(out, operation.results, values);
}

void print_region(std::ostream& out, const MidRegion& region, std::size_t indent,
                  std::span<const MidValue> values, std::size_t depth) {
  // The depth check bounds recursion even for a hand-built region nested beyond the limit.
  if (depth > graph::max_repeat_nesting) {
    out << "body <elided: nested deeper than " << graph::max_repeat_nesting << '>';
    return;
  }
  out << "body ";
  support::print_list(out, region.arguments) << " cost " << region.estimated_cost << " {\n";
  for (const MidValueId argument : region.arguments) {
    // Body arguments are listed with their types only when the value table holds them.
    if (argument.index() < values.size()) {
      out << std::string(indent + 2, ' ') << "argument " << values[argument.index()] << '\n';
    }
  }
  for (const MidOperation& operation : region.operations) {
    // Nested operations are indented two spaces past the body's own indent but stay at the body's
    // depth. Only a nested repeat's body increases the depth.
    print_operation(out, operation, indent + 2, values, depth);
    out << '\n';
  }
  out << std::string(indent + 2, ' ') << "yield ";
  // The closing brace goes back to the opening line's indent, so nested bodies line up.
  support::print_list(out, region.yields) << '\n' << std::string(indent, ' ') << '}';
}

}  // namespace vorn::codegen::mid::detail
