// The checks a model text passes before it is cut into tokens: UTF-8 and no control
// characters.
#pragma once

#include <cstddef>
#include <cstdint>
#include <expected>
#include <string>
#include <string_view>

#include "position.hpp"

namespace vorn::codegen::model::detail {

/// The length in bytes of the well-formed UTF-8 sequence starting at `text[at]` (shortest
/// form, no surrogates, at most U+10FFFF), or 0 when none starts there.
[[nodiscard]] std::size_t utf8_sequence_length(std::string_view text, std::size_t at) noexcept;

/// The code point of the well-formed UTF-8 sequence of `length` bytes at `text[at]`.
[[nodiscard]] std::uint32_t utf8_code_point(std::string_view text, std::size_t at,
                                            std::size_t length) noexcept;

/// `U+00E9`.
[[nodiscard]] std::string code_point_name(std::uint32_t code_point);

/// Fails at the first byte that does not begin a well-formed UTF-8 sequence ("invalid UTF-8
/// byte 0xFF") and at the first control character other than tab, line feed and carriage
/// return ("unexpected control character U+0007").
[[nodiscard]] std::expected<void, ParseError> check_text(std::string_view text);

}  // namespace vorn::codegen::model::detail
