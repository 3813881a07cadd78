// The tokens of the model format and the lexer that cuts a checked text into them.
#pragma once

#include <cstddef>
#include <cstdint>
#include <expected>
#include <string>
#include <string_view>

#include "position.hpp"

namespace vorn::codegen::model::detail {

/// What a token is.
enum class TokenKind : std::uint8_t {
  End,       // the end of the text
  Newline,   // the end of a line (a comment runs up to it)
  Word,      // a keyword or a case name: a letter or `_`, then letters, digits or `_`
  Value,     // `%` and a name of letters, digits, `_` or `.`
  Sequence,  // `@` and such a name
  Number,    // decimal digits
  String,    // a quoted text with escapes
  Symbol,    // one of `[ ] ( ) { } , : = -`
};

/// A token: its kind, its text as written (a string with its quotes, a name with its sigil)
/// and where it starts.
struct Token {
  TokenKind kind = TokenKind::End;
  std::string_view text;
  Position position;

  /// True for the word or symbol `spelling`.
  [[nodiscard]] bool is(std::string_view spelling) const noexcept {
    return (kind == TokenKind::Word || kind == TokenKind::Symbol) && text == spelling;
  }
};

/// Cuts a text that passed `check_text` into tokens, skipping blanks and comments.
class Lexer {
 public:
  explicit Lexer(std::string_view text) noexcept : text_(text) {}

  /// The next token. Errors: "unexpected character ...", "expected a name after '%'",
  /// "unterminated string", "unknown escape ... in a string".
  [[nodiscard]] std::expected<Token, ParseError> next();

 private:
  /// Moves over `bytes` bytes of the current line, counting characters.
  void advance(std::size_t bytes) noexcept;
  [[nodiscard]] std::expected<Token, ParseError> string_token();

  std::string_view text_;
  std::size_t at_ = 0;
  Position position_;
};

/// The text of a string token: without its quotes, escapes replaced by what they stand for.
[[nodiscard]] std::string unquote(std::string_view token);

/// How a message names a token: `end of file`, `end of line`, `a string`, a number as
/// written, or `'text'`.
[[nodiscard]] std::string describe(const Token& token);

}  // namespace vorn::codegen::model::detail
