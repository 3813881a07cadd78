// The listing of a mid-level graph.
#include "vorn/codegen/mid/mid_graph.hpp"

#include "operation_listing.hpp"
#include "vorn/support/print.hpp"

namespace vorn::codegen::mid {

std::ostream& operator<<(std::ostream& out, const MidGraph& graph) {
  out << "mid graph {\n";
  for (const MidInput& input : graph.inputs) {
    out << "  input " << input;
    // An input's type is printed only when its id lies inside `graph.values`, so a graph whose ids
    // run past its values still prints.
    if (input.value.index() < graph.values.size()) {
      out << ' ' << graph.values[input.value.index()].tensor_type;
    }
    out << '\n';
  }
  for (const MidOperation& operation : graph.operations) {
    // Top-level operations are indented by two spaces at depth 0, so their repeat bodies start at
    // depth 1.
    detail::print_operation(out, operation, 2, graph.values, 0);
    out << '\n';
  }
  out << "  outputs ";
  // Output ids come last, followed by the graph's total estimated cost.
  support::print_list(out, graph.outputs) << "\n  cost " << graph.estimated_cost << "\n}";
  return out;
}

}  // namespace vorn::codegen::mid
