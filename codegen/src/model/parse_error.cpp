// Messages and renderings of ParseError.
#include "vorn/codegen/model/parse_error.hpp"

#include "vorn/support/print.hpp"

namespace vorn::codegen::model {

// Invalid carries its own text. Graph and Layout add a prefix to the string form of their error.
std::string ParseError::message() const {
  using P = ParseProblem;
  return problem.visit(support::overloaded{
      [](const P::Invalid& p) { return p.message; },
      [](const P::Graph& p) {
        return "the graph builder rejects this statement: " + graph::to_string(p.error);
      },
      [](const P::Layout& p) {
        return "the layout does not fit the input's shape: " + mid::to_string(p.error);
      },
  });
}

// The debug form names the alternative, and an Invalid message is printed quoted.
std::ostream& operator<<(std::ostream& out, const ParseProblem& problem) {
  using P = ParseProblem;
  problem.visit(support::overloaded{
      [&](const P::Invalid& p) {
        out << "Invalid(";
        support::print_quoted(out, p.message) << ')';
      },
      [&](const P::Graph& p) { out << "Graph(" << p.error << ')'; },
      [&](const P::Layout& p) { out << "Layout(" << p.error << ')'; },
  });
  return out;
}

std::ostream& operator<<(std::ostream& out, const ParseError& error) {
  // Renders as `line:column: message`.
  return out << error.line << ':' << error.column << ": " << error.message();
}

// Goes through `to_text`, and so through the `operator<<` above, which gives the same
// `line:column: message` form.
std::string to_string(const ParseError& error) { return support::to_text(error); }

}  // namespace vorn::codegen::model
