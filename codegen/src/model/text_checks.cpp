// UTF-8 and control-character checks of model texts.
#include "text_checks.hpp"

namespace vorn::codegen::model::detail {
namespace {

// True only when `at` is inside `text` and that byte lies in [low, high]. The defaults accept any
// continuation byte. A position past the end gives false, so a sequence cut off by the end of the
// text is rejected rather than read beyond.
bool continuation(std::string_view text, std::size_t at, unsigned low = 0x80,
                  unsigned high = 0xBF) noexcept {
  if (at >= text.size()) return false;
  const auto byte = static_cast<unsigned char>(text[at]);
  return byte >= low && byte <= high;
}

std::string hex_byte(unsigned char byte) {
  constexpr char digits[] = "0123456789ABCDEF";
  // The high nibble comes first, then the low one: 0x07 gives "0x07" and 0xFF gives "0xFF".
  return std::string("0x") + digits[byte >> 4U] + digits[byte & 0xFU];
}

}  // namespace

std::size_t utf8_sequence_length(std::string_view text, std::size_t at) noexcept {
  // The caller must pass `at` < `text.size()`, because the lead byte is read without a bounds
  // check.
  const auto lead = static_cast<unsigned char>(text[at]);
  if (lead < 0x80) return 1;
  // The second byte's range excludes overlong forms, surrogates and code points past
  // U+10FFFF.
  unsigned low = 0x80;
  unsigned high = 0xBF;
  std::size_t length = 0;
  // Leads 0xC0 and 0xC1 fall to the final branch and return 0, because they could only begin
  // overlong two-byte forms.
  if (lead >= 0xC2 && lead <= 0xDF) {
    length = 2;
  } else if (lead >= 0xE0 && lead <= 0xEF) {
    length = 3;
    if (lead == 0xE0) low = 0xA0;
    // For example, ED A0 80 would encode U+D800, a surrogate, and is rejected because A0 > 9F.
    if (lead == 0xED) high = 0x9F;
  } else if (lead >= 0xF0 && lead <= 0xF4) {
    length = 4;
    if (lead == 0xF0) low = 0x90;
    if (lead == 0xF4) high = 0x8F;
  } else {
    return 0;
  }
  if (!continuation(text, at + 1, low, high)) return 0;
  // Only the second byte has a narrowed range; the third and fourth accept any continuation byte.
  for (std::size_t next = 2; next < length; ++next) {
    if (!continuation(text, at + next)) return 0;
  }
  return length;
}

std::uint32_t utf8_code_point(std::string_view text, std::size_t at, std::size_t length) noexcept {
  const auto lead = static_cast<unsigned char>(text[at]);
  // Nothing is validated here, so `length` must come from `utf8_sequence_length`.
  if (length == 1) return lead;
  // The mask keeps the payload bits of the lead byte: 0x1F for length 2, 0x0F for 3 and 0x07 for
  // 4. For example, C3 A9 gives 0x03, then (0x03 << 6) | 0x29 = 0xE9.
  std::uint32_t code_point = lead & (0x7FU >> length);
  for (std::size_t next = 1; next < length; ++next) {
    code_point = (code_point << 6U) | (static_cast<unsigned char>(text[at + next]) & 0x3FU);
  }
  return code_point;
}

std::string code_point_name(std::uint32_t code_point) {
  constexpr char digits[] = "0123456789ABCDEF";
  std::string hex;
  for (int shift = 20; shift >= 0; shift -= 4) {
    const std::uint32_t digit = (code_point >> static_cast<unsigned>(shift)) & 0xFU;
    // Leading zero digits are dropped only above the lowest four, so 0x7 gives "U+0007" and
    // 0x1F600 gives "U+1F600".
    if (digit != 0 || !hex.empty() || shift < 16) hex += digits[digit];
  }
  return "U+" + hex;
}

std::expected<void, ParseError> check_text(std::string_view text) {
  Position position;
  // `at` advances by whole sequences. The column therefore counts code points, not bytes, and a
  // two-byte é takes one column.
  for (std::size_t at = 0; at < text.size();) {
    const auto byte = static_cast<unsigned char>(text[at]);
    if (byte == '\n') {
      ++position.line;
      position.column = 1;
      ++at;
      continue;
    }
    // A line feed never reaches this point. A byte below 0x80 is always a one-byte sequence, so a
    // control byte is reported as a control character and never as invalid UTF-8.
    if ((byte < 0x20 && byte != '\t' && byte != '\r') || byte == 0x7F) {
      return std::unexpected(
          invalid_at(position, "unexpected control character " + code_point_name(byte)));
    }
    const std::size_t length = utf8_sequence_length(text, at);
    if (length == 0) {
      return std::unexpected(invalid_at(position, "invalid UTF-8 byte " + hex_byte(byte)));
    }
    at += length;
    ++position.column;
  }
  return {};
}

}  // namespace vorn::codegen::model::detail
