// Parser, which reads a model text statement by statement and builds it.
#pragma once

#include <cstddef>
#include <cstdint>
#include <expected>
#include <functional>
#include <map>
#include <optional>
#include <string_view>
#include <utility>
#include <vector>

#include "lexer.hpp"
#include "statements.hpp"
#include "vorn/codegen/model/model.hpp"
#include "vorn/codegen/model/parse_model.hpp"

namespace vorn::codegen::model::detail {

/// Reads one model text: checks it, cuts it into tokens, resolves names scope by scope and
/// builds each top-level statement as soon as it is read. Only repeat bodies recurse, at most
/// `graph::max_repeat_nesting` deep.
class Parser {
 public:
  Parser(std::string_view text, const ParseOptions& options) : lexer_(text), options_(options) {}

  /// The model, or the first error met.
  [[nodiscard]] std::expected<Model, ParseError> parse() &&;

 private:
  /// A name and the line that defines it.
  struct Definition {
    std::size_t number;
    std::size_t line;
  };
  using Names = std::map<std::string_view, Definition, std::less<>>;
  /// The values of one scope: the top level or a repeat body.
  struct Scope {
    Names values;
    Slot next = 0;
  };
  /// A name on the left of `=`, with the shape written after it, if any.
  struct ResultName {
    Token name;
    std::optional<graph::TensorShape> shape;
  };

  // Tokens.
  [[nodiscard]] std::expected<void, ParseError> advance();
  [[nodiscard]] std::expected<Token, ParseError> take();
  [[nodiscard]] ParseError expected_here(std::string_view what) const;
  [[nodiscard]] std::expected<void, ParseError> expect(std::string_view spelling,
                                                       std::string_view what);
  [[nodiscard]] std::expected<void, ParseError> end_of_line();
  [[nodiscard]] std::expected<void, ParseError> skip_blank_lines();
  [[nodiscard]] std::expected<std::uint64_t, ParseError> number(std::string_view what,
                                                                std::uint64_t min,
                                                                std::uint64_t max);
  [[nodiscard]] std::expected<graph::TensorShape, ParseError> shape();

  // Names.
  [[nodiscard]] std::expected<void, ParseError> define_value(Scope& scope, const Token& name);
  [[nodiscard]] std::expected<Slot, ParseError> value();
  [[nodiscard]] std::expected<std::vector<Slot>, ParseError> values(std::string_view open,
                                                                   std::string_view close);
  [[nodiscard]] std::expected<std::uint32_t, ParseError> sequence();

  // Statements.
  [[nodiscard]] std::expected<void, ParseError> tiles();
  [[nodiscard]] std::expected<void, ParseError> top_statement();
  [[nodiscard]] std::expected<void, ParseError> input();
  [[nodiscard]] std::expected<void, ParseError> sequence_statement();
  [[nodiscard]] std::expected<void, ParseError> outputs();
  [[nodiscard]] std::expected<Statement, ParseError> operation_statement(std::size_t depth);
  [[nodiscard]] std::expected<Statement, ParseError> repeat_statement(
      Position position, const std::vector<ResultName>& results, std::size_t depth);
  [[nodiscard]] std::expected<void, ParseError> repeat_body(Statement& repeat, std::size_t depth);
  [[nodiscard]] std::expected<void, ParseError> define_results(
      const std::vector<ResultName>& results);

  // Formats (parse_format.cpp).
  [[nodiscard]] std::expected<std::pair<mid::TensorFormat, Position>, ParseError> format();
  [[nodiscard]] std::expected<mid::Precision, ParseError> precision();
  [[nodiscard]] std::expected<mid::Layout, ParseError> layout();
  [[nodiscard]] std::expected<mid::Layout, ParseError> full_layout();
  [[nodiscard]] std::expected<mid::AxisTiling, ParseError> axis_tiling();
  [[nodiscard]] std::expected<std::uint16_t, ParseError> layout_tile_count();

  Lexer lexer_;
  ParseOptions options_;
  Token current_;
  Model model_;
  /// The top level's values by slot, and the scopes being read, innermost last.
  std::vector<graph::ValueId> top_values_;
  std::vector<Scope> scopes_;
  Names sequences_;
  std::optional<std::size_t> outputs_line_;
};

}  // namespace vorn::codegen::model::detail
