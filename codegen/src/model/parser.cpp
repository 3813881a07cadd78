// Reading the statements of a model: tokens, names, inputs, sequences, operations, repeats
// and outputs.
#include "parser.hpp"

#include <limits>
#include <string>

#include "build.hpp"
#include "text_checks.hpp"
#include "vorn/codegen/graph/limits.hpp"
#include "vorn/support/try.hpp"

namespace vorn::codegen::model::detail {
namespace {

constexpr std::uint64_t u32_max = std::numeric_limits<std::uint32_t>::max();

// Gives the operation for the four kind words and nothing for any other word. It is used both to
// recognise a statement's start and to read the kind.
std::optional<graph::OperationKind> kind_named(std::string_view word) {
  if (word == "gemm") return graph::OperationKind::Gemm{};
  if (word == "gelu") return graph::OperationKind::Gelu{};
  if (word == "add") return graph::OperationKind::Add{};
  if (word == "flash_attention") return graph::OperationKind::FlashAttention{};
  return std::nullopt;
}

/// `1 value`, `2 values`.
std::string count_of(std::size_t count, std::string_view noun) {
  // For example, count_of(2, "tile") gives "2 tiles" and count_of(1, "tile") gives "1 tile".
  return std::to_string(count) + ' ' + std::string(noun) + (count == 1 ? "" : "s");
}

ParseError graph_error_at(Position position, graph::GraphError error) {
  return error_at(position, std::move(error));
}

}  // namespace

// Tokens.

std::expected<void, ParseError> Parser::advance() {
  VORN_TRY(current_, lexer_.next());
  return {};
}

// Returns the current token and moves to the next. The token's text is a view into the model text.
std::expected<Token, ParseError> Parser::take() {
  Token token = current_;
  VORN_TRY_VOID(advance());
  return token;
}

ParseError Parser::expected_here(std::string_view what) const {
  return invalid_at(current_.position,
                    "expected " + std::string(what) + ", found " + describe(current_));
}

std::expected<void, ParseError> Parser::expect(std::string_view spelling, std::string_view what) {
  if (!current_.is(spelling)) return std::unexpected(expected_here(what));
  return advance();
}

// The End token is also accepted, so the last line needs no newline. End is never consumed, so
// later calls still see it.
std::expected<void, ParseError> Parser::end_of_line() {
  if (current_.kind == TokenKind::End) return {};
  if (current_.kind != TokenKind::Newline) return std::unexpected(expected_here("end of line"));
  return advance();
}

// A line holding only a comment lexes as a bare Newline, so it is skipped too.
std::expected<void, ParseError> Parser::skip_blank_lines() {
  while (current_.kind == TokenKind::Newline) VORN_TRY_VOID(advance());
  return {};
}

std::expected<std::uint64_t, ParseError> Parser::number(std::string_view what, std::uint64_t min,
                                                        std::uint64_t max) {
  const auto fail = [&] {
    return std::unexpected(expected_here(std::string(what) + " from " + std::to_string(min) +
                                         " to " + std::to_string(max)));
  };
  if (current_.kind != TokenKind::Number) return fail();
  std::uint64_t value = 0;
  for (const char digit : current_.text) {
    const auto d = static_cast<std::uint64_t>(digit - '0');
    // value * 10 + d ≤ max holds exactly when value ≤ (max - d) / 10. With max 65535, the digits
    // 6553 followed by 6 fail, because 6553 > 6552. The same digits followed by 5 pass and give
    // 65535. Leading zeros are accepted.
    if (value > (max - d) / 10) return fail();  // beyond `max`, however long the number is
    value = value * 10 + d;
  }
  // The minimum is checked only once the whole number is read.
  if (value < min) return fail();
  VORN_TRY_VOID(advance());
  return value;
}

std::expected<graph::TensorShape, ParseError> Parser::shape() {
  // `[]` gives a shape with no extents. Each extent may be anything from 0 to the largest 32-bit
  // value.
  VORN_TRY_VOID(expect("[", "a shape such as [8, 64]"));
  std::vector<std::uint32_t> extents;
  if (!current_.is("]")) {
    while (true) {
      VORN_TRY(const std::uint64_t extent, number("an extent", 0, u32_max));
      extents.push_back(static_cast<std::uint32_t>(extent));
      if (!current_.is(",")) break;
      VORN_TRY_VOID(advance());
    }
  }
  VORN_TRY_VOID(expect("]", "',' or ']'"));
  return graph::TensorShape(std::move(extents));
}

// Names.

std::expected<void, ParseError> Parser::define_value(Scope& scope, const Token& name) {
  // Slots are given out in definition order from `scope.next`, which moves only on success. A
  // duplicate name reports the line of its first definition.
  const auto [found, added] =
      scope.values.try_emplace(name.text, Definition{scope.next, name.position.line});
  if (!added) {
    return std::unexpected(invalid_at(name.position, std::string(name.text) +
                                                         " is already defined on line " +
                                                         std::to_string(found->second.line)));
  }
  ++scope.next;
  return {};
}

// Only the innermost scope supplies slots. The outer scopes are searched only to explain why a
// name is out of reach.
std::expected<Slot, ParseError> Parser::value() {
  if (current_.kind != TokenKind::Value) return std::unexpected(expected_here("a value such as %x"));
  const Scope& scope = scopes_.back();
  if (const auto found = scope.values.find(current_.text); found != scope.values.end()) {
    const Slot slot = found->second.number;
    VORN_TRY_VOID(advance());
    return slot;
  }
  // `rbegin() + 1` skips the innermost scope. At the top level there is only one scope, so the
  // loop does not run.
  for (auto outer = scopes_.rbegin() + 1; outer != scopes_.rend(); ++outer) {
    if (outer->values.contains(current_.text)) {
      return std::unexpected(invalid_at(
          current_.position, std::string(current_.text) +
                                 " is defined outside this repeat body, which sees only its "
                                 "arguments and its own values"));
    }
  }
  return std::unexpected(
      invalid_at(current_.position, "unknown value " + std::string(current_.text)));
}

std::expected<std::vector<Slot>, ParseError> Parser::values(std::string_view open,
                                                           std::string_view close) {
  VORN_TRY_VOID(expect(open, "'" + std::string(open) + "'"));
  std::vector<Slot> slots;
  // After a ',' another value is required, so a trailing comma, as in `[%a,]`, is an error.
  if (!current_.is(close)) {
    while (true) {
      VORN_TRY(const Slot slot, value());
      slots.push_back(slot);
      if (!current_.is(",")) break;
      VORN_TRY_VOID(advance());
    }
  }
  VORN_TRY_VOID(expect(close, "',' or '" + std::string(close) + "'"));
  return slots;
}

// Sequences are not scoped: each one is looked up in a single table and stands for its index in
// the graph.
std::expected<std::uint32_t, ParseError> Parser::sequence() {
  if (current_.kind != TokenKind::Sequence) {
    return std::unexpected(expected_here("a sequence such as @s"));
  }
  const auto found = sequences_.find(current_.text);
  if (found == sequences_.end()) {
    return std::unexpected(
        invalid_at(current_.position, "unknown sequence " + std::string(current_.text)));
  }
  const auto number = static_cast<std::uint32_t>(found->second.number);
  VORN_TRY_VOID(advance());
  return number;
}

// Statements.

std::expected<Model, ParseError> Parser::parse() && {
  // The top scope is pushed before anything is read. The first `advance` loads the first token,
  // and the tiles line must come before any statement.
  scopes_.emplace_back();
  VORN_TRY_VOID(advance());
  VORN_TRY_VOID(skip_blank_lines());
  VORN_TRY_VOID(tiles());
  while (true) {
    VORN_TRY_VOID(skip_blank_lines());
    if (current_.kind == TokenKind::End) break;
    VORN_TRY_VOID(top_statement());
  }
  return std::move(model_);
}

// The count is read and must be 1 to 65535 even when the options replace it. A zero override is
// reported at the `tiles` word. For example, `tiles 8` read with a tile count of 4 gives a config
// of 4 tiles.
std::expected<void, ParseError> Parser::tiles() {
  if (!current_.is("tiles")) {
    if (current_.kind == TokenKind::End) {
      return std::unexpected(
          invalid_at(current_.position, "the model is empty: expected 'tiles' and the tile count"));
    }
    return std::unexpected(expected_here("'tiles' and the tile count"));
  }
  const Position position = current_.position;
  VORN_TRY_VOID(advance());
  VORN_TRY(const std::uint64_t tiles, number("a tile count", 1, 65535));
  VORN_TRY_VOID(end_of_line());
  if (options_.tile_count == 0) {
    return std::unexpected(invalid_at(position, "the tile count to read with must be at least 1"));
  }
  model_.config = mid::LoweringConfig(
      options_.tile_count.value_or(static_cast<std::uint16_t>(tiles)));
  return {};
}

std::expected<void, ParseError> Parser::top_statement() {
  const Token& token = current_;
  if (token.kind == TokenKind::Word) {
    if (token.text == "input") return input();
    if (token.text == "sequence") return sequence_statement();
    if (token.text == "outputs") return outputs();
    if (token.text == "tiles") {
      return std::unexpected(
          invalid_at(token.position, "the tile count is given once, at the start of the model"));
    }
    if (token.text == "yield") {
      return std::unexpected(invalid_at(token.position, "'yield' outside a repeat body"));
    }
  }
  // Operation statements begin with a value, `operation`, `repeat` or a kind word. At the top
  // level each one is read at depth 0 and built into the graph at once, with its results appended
  // to `top_values_`.
  if (token.kind == TokenKind::Value || token.is("operation") || token.is("repeat") ||
      (token.kind == TokenKind::Word && kind_named(token.text))) {
    VORN_TRY(const Statement statement, operation_statement(0));
    return build_statement(model_.graph, statement, top_values_);
  }
  return std::unexpected(expected_here(
      "a statement: input, sequence, an operation such as '%r = gemm(%a, %b)', repeat or "
      "outputs"));
}

// Grammar: `input %x "name" : host|parameter [shape]`, optionally followed by a format. Anything
// on the line after the shape starts the format.
std::expected<void, ParseError> Parser::input() {
  const Position position = current_.position;
  VORN_TRY_VOID(advance());
  if (current_.kind != TokenKind::Value) {
    return std::unexpected(expected_here("the input's value, such as %x"));
  }
  VORN_TRY(const Token name, take());
  if (current_.kind != TokenKind::String) {
    return std::unexpected(expected_here("the input's name in double quotes"));
  }
  VORN_TRY(const Token label, take());
  VORN_TRY_VOID(expect(":", "':'"));
  graph::GraphInputKind kind = graph::GraphInputKind::Host;
  if (current_.is("parameter")) {
    kind = graph::GraphInputKind::Parameter;
  } else if (!current_.is("host")) {
    return std::unexpected(expected_here("'host' or 'parameter'"));
  }
  VORN_TRY_VOID(advance());
  VORN_TRY(graph::TensorShape input_shape, shape());
  std::optional<std::pair<mid::TensorFormat, Position>> input_format;
  if (current_.kind != TokenKind::Newline && current_.kind != TokenKind::End) {
    VORN_TRY(input_format, format());
  }
  VORN_TRY_VOID(end_of_line());

  // The layout is checked before the graph input is created, so a layout that does not fit adds
  // nothing to the graph.
  if (input_format) {
    const auto& [tensor_format, at] = *input_format;
    const auto padded = tensor_format.layout.padded_shape(input_shape);
    if (!padded) return std::unexpected(error_at(at, padded.error()));
    const std::uint16_t spread = tensor_format.layout.tiling.tile_count;
    // The layout must spread over the model's tile count, including one replaced through the
    // options.
    if (spread != model_.config.tile_count) {
      return std::unexpected(invalid_at(
          at, "the layout spreads over " + count_of(spread, "tile") + ", but the model has " +
                  count_of(model_.config.tile_count, "tile")));
    }
  }
  auto created = model_.graph.input(unquote(label.text), kind, std::move(input_shape));
  if (!created) return std::unexpected(graph_error_at(position, created.error()));
  // `top_values_` grows by one here and `define_value` gives %x the next top-level slot, so a
  // top-level slot indexes `top_values_`.
  VORN_TRY_VOID(define_value(scopes_.front(), name));
  top_values_.push_back(*created);
  // The format is stored keyed by the graph's value id, and only when one was written.
  if (input_format) model_.config.inputs.insert_or_assign(*created, input_format->first);
  return {};
}

// Grammar: `sequence @s "name" = [%a, %b]`. This statement occurs only at the top level, so each
// entry's slot indexes `top_values_`.
std::expected<void, ParseError> Parser::sequence_statement() {
  const Position position = current_.position;
  VORN_TRY_VOID(advance());
  if (current_.kind != TokenKind::Sequence) {
    return std::unexpected(expected_here("the sequence, such as @s"));
  }
  VORN_TRY(const Token name, take());
  if (current_.kind != TokenKind::String) {
    return std::unexpected(expected_here("the sequence's name in double quotes"));
  }
  VORN_TRY(const Token label, take());
  VORN_TRY_VOID(expect("=", "'='"));
  VORN_TRY(const std::vector<Slot> entries, values("[", "]"));
  VORN_TRY_VOID(end_of_line());

  std::vector<graph::ValueId> ids;
  ids.reserve(entries.size());
  for (const Slot slot : entries) ids.push_back(top_values_[slot]);
  auto created = model_.graph.value_sequence(unquote(label.text), ids);
  if (!created) return std::unexpected(graph_error_at(position, created.error()));
  // The number stored is the graph sequence's index.
  const auto [found, added] =
      sequences_.try_emplace(name.text, Definition{created->index(), name.position.line});
  if (!added) {
    return std::unexpected(invalid_at(name.position, std::string(name.text) +
                                                         " is already defined on line " +
                                                         std::to_string(found->second.line)));
  }
  return {};
}

std::expected<void, ParseError> Parser::outputs() {
  const Position position = current_.position;
  // A second outputs statement is rejected with the line of the first one.
  if (outputs_line_) {
    return std::unexpected(invalid_at(
        position, "the outputs are already given on line " + std::to_string(*outputs_line_)));
  }
  VORN_TRY_VOID(advance());
  VORN_TRY(const std::vector<Slot> slots, values("[", "]"));
  VORN_TRY_VOID(end_of_line());
  std::vector<graph::ValueId> ids;
  ids.reserve(slots.size());
  for (const Slot slot : slots) ids.push_back(top_values_[slot]);
  auto set = model_.graph.set_outputs(ids);
  if (!set) return std::unexpected(graph_error_at(position, set.error()));
  // The line is recorded only after the graph accepts the outputs.
  outputs_line_ = position.line;
  return {};
}

// Grammar: an optional result list such as `%a: [2], %b =`. Then comes `repeat`, or `operation
// kind(...)` with every result shaped, or `kind(...)` with exactly one unshaped result. Results
// are defined only after the inputs and the end of line, so the inputs cannot name the statement's
// own results.
std::expected<Statement, ParseError> Parser::operation_statement(std::size_t depth) {
  const Position position = current_.position;
  std::vector<ResultName> results;
  if (current_.kind == TokenKind::Value) {
    while (true) {
      VORN_TRY(Token name, take());
      std::optional<graph::TensorShape> result_shape;
      if (current_.is(":")) {
        VORN_TRY_VOID(advance());
        VORN_TRY(result_shape, shape());
      }
      results.push_back(ResultName{name, std::move(result_shape)});
      if (!current_.is(",")) break;
      VORN_TRY_VOID(advance());
      if (current_.kind != TokenKind::Value) {
        return std::unexpected(expected_here("a result such as %r"));
      }
    }
    VORN_TRY_VOID(expect("=", "',' or '='"));
  }
  if (current_.is("repeat")) return repeat_statement(position, results, depth);

  Statement statement;
  statement.position = position;
  if (current_.is("operation")) {
    statement.kind = StatementKind::Explicit;
    VORN_TRY_VOID(advance());
    const std::optional<graph::OperationKind> kind =
        current_.kind == TokenKind::Word ? kind_named(current_.text) : std::nullopt;
    if (!kind) {
      return std::unexpected(
          expected_here("an operation kind: gemm, gelu, add or flash_attention"));
    }
    statement.operation = *kind;
    VORN_TRY_VOID(advance());
    VORN_TRY(statement.inputs, values("(", ")"));
    for (ResultName& result : results) {
      // An explicit operation's result shapes are not inferred, so each result must be written
      // with its shape.
      if (!result.shape) {
        return std::unexpected(invalid_at(
            result.name.position, "expected ':' and the shape of " +
                                      std::string(result.name.text) +
                                      ": the results of 'operation' are given with their shapes"));
      }
      statement.result_shapes.push_back(std::move(*result.shape));
    }
  } else {
    const std::optional<graph::OperationKind> kind =
        current_.kind == TokenKind::Word ? kind_named(current_.text) : std::nullopt;
    if (!kind) {
      return std::unexpected(expected_here(
          "an operation: gemm, gelu, add, flash_attention, operation or repeat"));
    }
    statement.operation = *kind;
    // This also catches a kind with no result name at all, as in a bare `gelu(%a)`. The message
    // quotes the kind word, which is still the current token.
    if (results.size() != 1) {
      return std::unexpected(invalid_at(
          position, std::string(current_.text) + " has one result, which needs a name, as in '%r = " +
                        std::string(current_.text) + "(...)'"));
    }
    if (results.front().shape) {
      return std::unexpected(invalid_at(
          results.front().name.position,
          "the shape of " + std::string(results.front().name.text) +
              " is inferred; result shapes are given only with 'operation'"));
    }
    VORN_TRY_VOID(advance());
    VORN_TRY(statement.inputs, values("(", ")"));
  }
  VORN_TRY_VOID(end_of_line());
  VORN_TRY_VOID(define_results(results));
  return statement;
}

std::expected<void, ParseError> Parser::define_results(const std::vector<ResultName>& results) {
  for (const ResultName& result : results) {
    VORN_TRY_VOID(define_value(scopes_.back(), result.name));
  }
  return {};
}

std::expected<Statement, ParseError> Parser::repeat_statement(
    Position position, const std::vector<ResultName>& results, std::size_t depth) {
  // A top-level repeat has depth 0 and needs 1 ≤ max_repeat_nesting. Its body statements are read
  // at depth + 1.
  if (depth + 1 > graph::max_repeat_nesting) {
    return std::unexpected(invalid_at(
        current_.position, "repeats nest deeper than " +
                               std::to_string(graph::max_repeat_nesting) + " levels"));
  }
  VORN_TRY_VOID(advance());
  Statement repeat;
  repeat.kind = StatementKind::Repeat;
  repeat.position = position;
  // A count of 0 is accepted.
  VORN_TRY(const std::uint64_t count, number("a repeat count", 0, u32_max));
  repeat.count = static_cast<std::uint32_t>(count);

  // The arguments' names belong to the body; the values they take, to the enclosing scope.
  std::vector<Token> arguments;
  // Each clause is optional, but they must come in the order carried, invariants, iterated. Every
  // argument goes into one list in that order, so in the body the carried arguments take the first
  // slots, then the invariants, then the iterated ones. Right-hand values are resolved before the
  // body scope is pushed, so they come from the enclosing scope.
  const auto bindings = [&](std::string_view clause, std::string_view binder,
                            bool iterated) -> std::expected<void, ParseError> {
    if (!current_.is(clause)) return {};
    VORN_TRY_VOID(advance());
    VORN_TRY_VOID(expect("[", "'['"));
    if (!current_.is("]")) {
      while (true) {
        if (current_.kind != TokenKind::Value) {
          return std::unexpected(expected_here("an argument such as %a"));
        }
        VORN_TRY(const Token argument, take());
        arguments.push_back(argument);
        VORN_TRY_VOID(expect(binder, "'" + std::string(binder) + "'"));
        if (iterated) {
          VORN_TRY(const std::uint32_t sequence_number, sequence());
          repeat.iterated.push_back(sequence_number);
        } else {
          VORN_TRY(const Slot slot, value());
          repeat.inputs.push_back(slot);
        }
        if (!current_.is(",")) break;
        VORN_TRY_VOID(advance());
      }
    }
    return expect("]", "',' or ']'");
  };
  VORN_TRY_VOID(bindings("carried", "=", false));
  // The carried count is recorded before the invariants are read, so the first `carried` entries
  // of `inputs` are carried and the rest are invariant.
  repeat.carried = repeat.inputs.size();
  VORN_TRY_VOID(bindings("invariants", "=", false));
  VORN_TRY_VOID(bindings("iterated", "in", true));
  VORN_TRY_VOID(expect("{", "carried, invariants, iterated or '{' and the repeat's body"));
  // The body starts on the line after '{'.
  VORN_TRY_VOID(end_of_line());

  for (const ResultName& result : results) {
    if (result.shape) {
      return std::unexpected(invalid_at(
          result.name.position, "the results of a repeat have the shapes of its carried values; "
                                "remove the shape of " + std::string(result.name.text)));
    }
  }
  // For example, `carried [%a = %x, %b = %y]` needs two names, as in `%p, %q = repeat ...`.
  if (results.size() != repeat.carried) {
    return std::unexpected(invalid_at(
        position, "the repeat carries " + count_of(repeat.carried, "value") + ", so it has " +
                      count_of(repeat.carried, "result") + ", but " +
                      count_of(results.size(), "result") + " named"));
  }

  // The body gets a fresh scope that holds only the arguments, so `value` rejects any name from
  // outside.
  scopes_.emplace_back();
  for (const Token& argument : arguments) {
    VORN_TRY_VOID(define_value(scopes_.back(), argument));
  }
  VORN_TRY_VOID(repeat_body(repeat, depth));
  scopes_.pop_back();
  // The results are defined in the enclosing scope after the body's scope is gone.
  VORN_TRY_VOID(define_results(results));

  // These totals are what `build_statement` reserves for a nested repeat. Values are the arguments
  // plus, for each inner statement, its `results()` and its own `body_values`. Operations count
  // one per inner statement plus that statement's own `body_operations`.
  repeat.body_values = arguments.size();
  for (const Statement& inner : repeat.body) {
    repeat.body_values += inner.results() + inner.body_values;
    repeat.body_operations += 1 + inner.body_operations;
    // Set when any direct body statement is a repeat. `build_statement` uses it to choose between
    // the region builder and a body built by hand.
    repeat.nested = repeat.nested || inner.kind == StatementKind::Repeat;
  }
  return repeat;
}

std::expected<void, ParseError> Parser::repeat_body(Statement& repeat, std::size_t depth) {
  while (true) {
    VORN_TRY_VOID(skip_blank_lines());
    // `yield` ends the statement list; it is tested before the keywords that are not allowed in a
    // body.
    if (current_.is("yield")) break;
    if (current_.is("input") || current_.is("sequence") || current_.is("outputs") ||
        current_.is("tiles")) {
      return std::unexpected(invalid_at(
          current_.position, "only operations, repeats and 'yield' may appear in a repeat body"));
    }
    if (current_.kind != TokenKind::Value && !current_.is("operation") &&
        !current_.is("repeat") &&
        !(current_.kind == TokenKind::Word && kind_named(current_.text))) {
      return std::unexpected(
          expected_here("an operation, a repeat or 'yield' and the values the body yields"));
    }
    VORN_TRY(Statement inner, operation_statement(depth + 1));
    repeat.body.push_back(std::move(inner));
  }
  // Kept so that yield arity and shape errors point at the `yield`.
  repeat.yield_position = current_.position;
  VORN_TRY_VOID(advance());
  // The body scope is still the innermost one here, so the yields name body values.
  VORN_TRY(repeat.yields, values("[", "]"));
  VORN_TRY_VOID(end_of_line());
  VORN_TRY_VOID(skip_blank_lines());
  // Blank lines may come between the yield and the closing '}', which must end its own line.
  VORN_TRY_VOID(expect("}", "'}' after the yield"));
  return end_of_line();
}

}  // namespace vorn::codegen::model::detail
