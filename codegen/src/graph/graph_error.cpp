// Rendering of GraphError.
#include "vorn/codegen/graph/graph_error.hpp"

#include "vorn/support/print.hpp"

namespace vorn::codegen::graph {

// Writes the error as the name of its alternative, followed by that alternative's fields when it
// has any; overloaded picks the lambda that matches the held type.
std::ostream& operator<<(std::ostream& out, const GraphError& error) {
  using E = GraphError;
  error.visit(support::overloaded{
      [&](const E::EmptyName&) { out << "EmptyName"; },
      [&](const E::UnknownValue& e) { out << "UnknownValue(" << e.value << ')'; },
      [&](const E::UnknownSequence& e) { out << "UnknownSequence(" << e.sequence << ')'; },
      [&](const E::EmptyRepeat&) { out << "EmptyRepeat"; },
      [&](const E::ShortSequence& e) {
        out << "ShortSequence { sequence: " << e.sequence << ", available: " << e.available
            << ", required: " << e.required << " }";
      },
      [&](const E::YieldArity& e) {
        out << "YieldArity { expected: " << e.expected << ", actual: " << e.actual << " }";
      },
      [&](const E::InvalidShape& e) {
        out << "InvalidShape(";
        // The message is quoted, so blanks or punctuation inside it stay visibly part of the
        // message.
        support::print_quoted(out, e.message) << ')';
      },
      [&](const E::SequenceShape& e) { out << "SequenceShape { entry: " << e.entry << " }"; },
      [&](const E::YieldShape& e) { out << "YieldShape { index: " << e.index << " }"; },
  });
  return out;
}

// Gives the same text that operator<< writes.
std::string to_string(const GraphError& error) { return support::to_text(error); }

}  // namespace vorn::codegen::graph
