// parse_model: checks a model text and reads it.
#include "vorn/codegen/model/parse_model.hpp"

#include "parser.hpp"
#include "text_checks.hpp"
#include "vorn/support/print.hpp"
#include "vorn/support/try.hpp"

namespace vorn::codegen::model {

// The whole text is checked before any token is read, so the lexer sees only text that passed
// `check_text`.
std::expected<Model, ParseError> parse_model(std::string_view text, const ParseOptions& options) {
  VORN_TRY_VOID(detail::check_text(text));
  return detail::Parser(text, options).parse();
}

std::ostream& operator<<(std::ostream& out, const ParseOptions& options) {
  // The tile count is printed through `to_text`.
  return out << "ParseOptions { tile_count: " << support::to_text(options.tile_count) << " }";
}

}  // namespace vorn::codegen::model
