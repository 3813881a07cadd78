// The lexer of the model format.
#include "lexer.hpp"

#include "text_checks.hpp"

namespace vorn::codegen::model::detail {
namespace {

// Only ASCII letters count. Bytes of 0x80 and above never start a word, so they reach the
// unexpected-character error.
bool is_letter(char c) noexcept { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z'); }
bool is_digit(char c) noexcept { return c >= '0' && c <= '9'; }
bool is_word_char(char c) noexcept { return is_letter(c) || is_digit(c) || c == '_'; }
// Because '.' is a name character, `%a.b` is a single Value token.
bool is_name_char(char c) noexcept { return is_word_char(c) || c == '.'; }

// Gives -1 for a non-hex character. `string_token` accepts `\x` only when both digits give 0 or
// more, so `unquote` can combine them without checking.
int hex_digit(char c) noexcept {
  if (is_digit(c)) return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

// '-' is a symbol of its own, so `-5` lexes as '-' followed by the Number `5`. `precision` relies
// on this.
constexpr std::string_view symbols = "[](){},:=-";

}  // namespace

// The column counts characters, not bytes. For example, 'é' is the bytes 0xC3 0xA9; only 0xC3
// moves the column, because 0xA9 & 0xC0 is 0x80. Line changes are made only in `next`.
void Lexer::advance(std::size_t bytes) noexcept {
  for (const std::size_t end = at_ + bytes; at_ < end; ++at_) {
    // Continuation bytes of UTF-8 sequences do not start a character.
    if ((static_cast<unsigned char>(text_[at_]) & 0xC0U) != 0x80U) ++position_.column;
  }
}

std::expected<Token, ParseError> Lexer::next() {
  // A comment is skipped up to its '\n' but not past it, so a line that ends in a comment still
  // yields a Newline token.
  while (at_ < text_.size()) {
    const char c = text_[at_];
    if (c == ' ' || c == '\t' || c == '\r') {
      advance(1);
    } else if (c == '#') {
      std::size_t end = text_.find('\n', at_);
      if (end == std::string_view::npos) end = text_.size();
      advance(end - at_);
    } else {
      break;
    }
  }
  // The token's start is taken after blanks and comments are skipped, so errors point at the token
  // itself.
  const Position start = position_;
  const std::size_t begin = at_;
  const auto token = [&](TokenKind kind) {
    return Token{kind, text_.substr(begin, at_ - begin), start};
  };
  // At the end of the text, every call returns an End token with empty text.
  if (at_ == text_.size()) return token(TokenKind::End);

  const char c = text_[at_];
  // A newline is stepped over by hand instead of through `advance`, because it moves to the next
  // line and resets the column to 1.
  if (c == '\n') {
    ++at_;
    ++position_.line;
    position_.column = 1;
    return Token{TokenKind::Newline, text_.substr(begin, 1), start};
  }
  if (c == '%' || c == '@') {
    std::size_t end = at_ + 1;
    while (end < text_.size() && is_name_char(text_[end])) ++end;
    // The sigil must be followed by at least one name character, so a lone '%' or '@' is an error
    // reported at the sigil.
    if (end == at_ + 1) {
      return std::unexpected(
          invalid_at(start, std::string("expected a name after '") + c + "'"));
    }
    advance(end - at_);
    return token(c == '%' ? TokenKind::Value : TokenKind::Sequence);
  }
  if (is_letter(c) || c == '_') {
    std::size_t end = at_;
    while (end < text_.size() && is_word_char(text_[end])) ++end;
    advance(end - at_);
    return token(TokenKind::Word);
  }
  // A Number is any run of decimal digits, with no sign and no length limit. The parser checks its
  // range.
  if (is_digit(c)) {
    std::size_t end = at_;
    while (end < text_.size() && is_digit(text_[end])) ++end;
    advance(end - at_);
    return token(TokenKind::Number);
  }
  if (c == '"') return string_token();
  if (symbols.find(c) != std::string_view::npos) {
    advance(1);
    return token(TokenKind::Symbol);
  }
  // ASCII characters are shown quoted. Others are shown by their code point, read from the UTF-8
  // sequence that `check_text` has already let through.
  const std::size_t length = utf8_sequence_length(text_, at_);
  const std::string shown = static_cast<unsigned char>(c) < 0x80
                                ? std::string("'") + c + "'"
                                : code_point_name(utf8_code_point(text_, at_, length));
  return std::unexpected(invalid_at(start, "unexpected character " + shown));
}

// Escapes are checked here but kept as written in the token, and `unquote` decodes them later. A
// newline or the end of the text before the closing quote reports an unterminated string at the
// opening quote.
std::expected<Token, ParseError> Lexer::string_token() {
  const Position start = position_;
  const std::size_t begin = at_;
  advance(1);
  while (true) {
    if (at_ == text_.size() || text_[at_] == '\n') {
      return std::unexpected(invalid_at(start, "unterminated string"));
    }
    const char c = text_[at_];
    if (c == '"') {
      advance(1);
      return Token{TokenKind::String, text_.substr(begin, at_ - begin), start};
    }
    if (c != '\\') {
      advance(1);
      continue;
    }
    // An unknown escape is reported at its backslash, not at the start of the string.
    const Position escape = position_;
    const char kind = at_ + 1 < text_.size() ? text_[at_ + 1] : '\0';
    if (kind == '"' || kind == '\\' || kind == 'n' || kind == 't' || kind == 'r') {
      advance(2);
    } else if (kind == 'x' && at_ + 3 < text_.size() && hex_digit(text_[at_ + 2]) >= 0 &&
               hex_digit(text_[at_ + 3]) >= 0) {
      advance(4);
    } else {
      return std::unexpected(invalid_at(
          escape, "unknown escape in a string: expected \\\", \\\\, \\n, \\t, \\r or \\x and "
                  "two hexadecimal digits"));
    }
  }
}

// Expects a token made by `string_token`: quotes at both ends and only valid escapes. The loop
// skips the first and last characters. For example, `"a\x41"` gives 'a' and then the byte 4 * 16 +
// 1 = 65.
std::string unquote(std::string_view token) {
  std::string text;
  text.reserve(token.size());
  for (std::size_t at = 1; at + 1 < token.size(); ++at) {
    if (token[at] != '\\') {
      text += token[at];
      continue;
    }
    const char kind = token[++at];
    switch (kind) {
      case 'n':
        text += '\n';
        break;
      case 't':
        text += '\t';
        break;
      case 'r':
        text += '\r';
        break;
      case 'x':
        // Gives any byte from 0 to 255, so the result need not be valid UTF-8.
        text += static_cast<char>(hex_digit(token[at + 1]) * 16 + hex_digit(token[at + 2]));
        at += 2;
        break;
      default:  // '"' and '\\' stand for themselves
        text += kind;
        break;
    }
  }
  return text;
}

// A number is shown bare. Words, values, sequences and symbols are shown between single quotes.
std::string describe(const Token& token) {
  switch (token.kind) {
    case TokenKind::End:
      return "end of file";
    case TokenKind::Newline:
      return "end of line";
    case TokenKind::String:
      return "a string";
    case TokenKind::Number:
      return std::string(token.text);
    case TokenKind::Word:
    case TokenKind::Value:
    case TokenKind::Sequence:
    case TokenKind::Symbol:
      break;
  }
  return "'" + std::string(token.text) + "'";
}

}  // namespace vorn::codegen::model::detail
