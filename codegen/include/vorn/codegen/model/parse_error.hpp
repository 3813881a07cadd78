// ParseError, why a model text could not be read and where.
#pragma once

#include <cstddef>
#include <ostream>
#include <string>
#include <utility>

#include "vorn/codegen/graph/graph_error.hpp"
#include "vorn/codegen/mid/layout_error.hpp"
#include "vorn/support/tagged.hpp"

namespace vorn::codegen::model {

/// The cases of `ParseProblem`.
struct ParseProblemCases {
  /// The text breaks a rule of the model format; `message` says what was expected.
  struct Invalid {
    std::string message;
    bool operator==(const Invalid&) const = default;
  };
  /// The graph builder rejected a statement; its error is kept unchanged.
  struct Graph {
    graph::GraphError error;
    bool operator==(const Graph&) const = default;
  };
  /// An input's layout does not fit the input's shape; the error of `Layout::padded_shape`.
  struct Layout {
    mid::LayoutError error;
    bool operator==(const Layout&) const = default;
  };
};

/// What stopped the reading of a model. A `GraphError` or a `LayoutError` converts
/// implicitly into its wrapping case.
struct ParseProblem : ParseProblemCases,
                      support::Tagged<ParseProblemCases::Invalid, ParseProblemCases::Graph,
                                      ParseProblemCases::Layout> {
  using Tagged::Tagged;
  ParseProblem(graph::GraphError error)  // NOLINT: wraps implicitly by design
      : Tagged(Graph{std::move(error)}) {}
  ParseProblem(mid::LayoutError error)  // NOLINT: wraps implicitly by design
      : Tagged(Layout{std::move(error)}) {}
};

/// The error of reading a model: the 1-based line and column (counted in characters) where
/// reading stopped, and why. Errors of the graph builder are placed at the start of the
/// statement that caused them (a yield's errors at the yield), layout errors at the layout.
struct ParseError {
  std::size_t line;
  std::size_t column;
  ParseProblem problem;

  /// The reason as a sentence, without the place: the message of `Invalid`, or what the
  /// builder or the layout validation reported.
  [[nodiscard]] std::string message() const;

  bool operator==(const ParseError&) const = default;
};

/// The case name and its payload, e.g. `Invalid("expected ...")` or `Graph(EmptyRepeat)`.
std::ostream& operator<<(std::ostream& out, const ParseProblem& problem);
/// `LINE:COLUMN: MESSAGE`, e.g. `3:7: unknown value %x`.
std::ostream& operator<<(std::ostream& out, const ParseError& error);
/// The same rendering as a string.
[[nodiscard]] std::string to_string(const ParseError& error);

}  // namespace vorn::codegen::model
