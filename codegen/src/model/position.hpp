// Places in a model text and the errors reported at them.
#pragma once

#include <cstddef>
#include <string>
#include <utility>

#include "vorn/codegen/model/parse_error.hpp"

namespace vorn::codegen::model::detail {

/// A 1-based line and column (counted in characters) of a model text.
struct Position {
  std::size_t line = 1;
  std::size_t column = 1;
};

/// `ParseError` at `position` for `problem`.
[[nodiscard]] inline ParseError error_at(Position position, ParseProblem problem) {
  return ParseError{position.line, position.column, std::move(problem)};
}

/// `ParseError::Invalid` at `position` with `message`.
[[nodiscard]] inline ParseError invalid_at(Position position, std::string message) {
  return error_at(position, ParseProblem::Invalid{std::move(message)});
}

}  // namespace vorn::codegen::model::detail
