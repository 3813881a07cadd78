// Reading the formats of inputs: precisions, named layouts and layouts written in full.
#include <limits>
#include <string>

#include "parser.hpp"
#include "vorn/support/try.hpp"

namespace vorn::codegen::model::detail {
namespace {

constexpr std::uint64_t u16_max = std::numeric_limits<std::uint16_t>::max();
constexpr std::uint64_t u32_max = std::numeric_limits<std::uint32_t>::max();

}  // namespace

// The position returned is that of the layout's first token, so `input` can report a layout that
// does not fit the shape at the layout itself.
std::expected<std::pair<mid::TensorFormat, Position>, ParseError> Parser::format() {
  VORN_TRY(mid::Precision element_precision, precision());
  const Position at = current_.position;
  VORN_TRY(mid::Layout element_layout, layout());
  return std::pair{mid::TensorFormat{element_precision, std::move(element_layout)}, at};
}

// F16 and F32 are bare words, while F8F143 needs a signed exponent in parentheses. The error
// mentions end of line because `input` reads a format only when more tokens follow the shape.
std::expected<mid::Precision, ParseError> Parser::precision() {
  if (current_.is("F16")) {
    VORN_TRY_VOID(advance());
    return mid::Precision::F16{};
  }
  if (current_.is("F32")) {
    VORN_TRY_VOID(advance());
    return mid::Precision::F32{};
  }
  if (!current_.is("F8F143")) {
    return std::unexpected(expected_here("end of line or a precision: F8F143(scale), F16 or F32"));
  }
  VORN_TRY_VOID(advance());
  VORN_TRY_VOID(expect("(", "'(' and the scale exponent"));
  const Position at = current_.position;
  const bool negative = current_.is("-");
  if (negative) VORN_TRY_VOID(advance());
  const auto out_of_range = [&](std::string found) {
    return std::unexpected(
        invalid_at(at, "expected a scale exponent from -128 to 127, found " + found));
  };
  // The bound depends on the sign, giving -128 to 127. The magnitude is checked after every digit,
  // so a long run of digits fails without overflow. For example, `-128` reaches 128 ≤ 128 and
  // passes, `128` fails against 127, and `0005` reads as 5.
  if (current_.kind != TokenKind::Number) return out_of_range(describe(current_));
  // The sign is put back so the message shows the number as written.
  const std::string written = (negative ? "-" : "") + std::string(current_.text);
  const std::uint64_t limit = negative ? 128 : 127;
  std::uint64_t magnitude = 0;
  for (const char digit : current_.text) {
    magnitude = magnitude * 10 + static_cast<std::uint64_t>(digit - '0');
    if (magnitude > limit) return out_of_range(written);
  }
  VORN_TRY_VOID(advance());
  VORN_TRY_VOID(expect(")", "')'"));
  // The magnitude is at most 128, and only when negative, so the value fits in int8 after the sign
  // is applied.
  const auto exponent = static_cast<std::int8_t>(negative ? -static_cast<int>(magnitude)
                                                          : static_cast<int>(magnitude));
  return mid::Precision::F8F143{exponent};
}

std::expected<std::uint16_t, ParseError> Parser::layout_tile_count() {
  // Zero is accepted here. `input` checks that the layout's tile count matches the model's.
  VORN_TRY(const std::uint64_t tiles, number("a tile count", 0, u16_max));
  return static_cast<std::uint16_t>(tiles);
}

std::expected<mid::Layout, ParseError> Parser::layout() {
  // A layout that omits its tile count uses the model's, set earlier by `tiles`, which `parse`
  // runs before any statement.
  const std::uint16_t model_tiles = model_.config.tile_count;
  // Grammar: the layout word, then an optional `(tiles)`.
  const auto named = [&](mid::Layout (*make)(std::uint16_t)) -> std::expected<mid::Layout, ParseError> {
    VORN_TRY_VOID(advance());
    std::uint16_t tiles = model_tiles;
    if (current_.is("(")) {
      VORN_TRY_VOID(advance());
      VORN_TRY(tiles, layout_tile_count());
      VORN_TRY_VOID(expect(")", "')'"));
    }
    return make(tiles);
  };
  // Grammar: the layout word, then `(inner)` or `(inner, tiles)`. The inner block size is
  // required.
  const auto amp = [&](mid::Layout (*make)(std::uint16_t, std::uint16_t))
      -> std::expected<mid::Layout, ParseError> {
    VORN_TRY_VOID(advance());
    VORN_TRY_VOID(expect("(", "'(' and the inner block size"));
    VORN_TRY(const std::uint64_t inner, number("an inner block size", 0, u16_max));
    std::uint16_t tiles = model_tiles;
    if (current_.is(",")) {
      VORN_TRY_VOID(advance());
      VORN_TRY(tiles, layout_tile_count());
    }
    VORN_TRY_VOID(expect(")", "',' or ')'"));
    return make(static_cast<std::uint16_t>(inner), tiles);
  };
  if (current_.is("row_sharded")) return named(&mid::Layout::row_sharded);
  if (current_.is("head_sharded")) return named(&mid::Layout::head_sharded);
  if (current_.is("amp_output")) return named(&mid::Layout::amp_output);
  if (current_.is("replicated")) {
    return named([](std::uint16_t tiles) {
      return mid::Layout::row_major(mid::TensorTiling::replicated(tiles));
    });
  }
  if (current_.is("amp_left")) return amp(&mid::Layout::amp_left);
  if (current_.is("amp_right")) return amp(&mid::Layout::amp_right);
  // The current token is still RowMajor or Amp; `full_layout` reads it itself.
  if (current_.is("RowMajor") || current_.is("Amp")) return full_layout();
  return std::unexpected(expected_here(
      "a layout: row_sharded, head_sharded, replicated, amp_left, amp_right, amp_output, or "
      "RowMajor or Amp(...) with a memory class and a tiling"));
}

// Grammar: `RowMajor` or `Amp(Left|Right|Output)`, then a memory class, then `{ tiles N replicas R
// [axis, ...] }`, as in `RowMajor Vorn21Standard { tiles 4 replicas 1 [FromEnd(2) x4 block 1
// Reject] }`.
std::expected<mid::Layout, ParseError> Parser::full_layout() {
  mid::ElementOrder order = mid::ElementOrder::RowMajor{};
  if (current_.is("Amp")) {
    VORN_TRY_VOID(advance());
    VORN_TRY_VOID(expect("(", "'(' and Left, Right or Output"));
    mid::AmpOrder amp_order = mid::AmpOrder::Left;
    if (current_.is("Right")) {
      amp_order = mid::AmpOrder::Right;
    } else if (current_.is("Output")) {
      amp_order = mid::AmpOrder::Output;
    } else if (!current_.is("Left")) {
      return std::unexpected(expected_here("Left, Right or Output"));
    }
    VORN_TRY_VOID(advance());
    VORN_TRY_VOID(expect(")", "')'"));
    order = mid::ElementOrder::Amp{amp_order};
  } else {
    // The current token is RowMajor, which takes no arguments.
    VORN_TRY_VOID(advance());
  }

  mid::MemoryClass memory = mid::MemoryClass::Vorn21Standard;
  if (current_.is("Vorn21Interleaved")) {
    memory = mid::MemoryClass::Vorn21Interleaved;
  } else if (!current_.is("Vorn21Standard")) {
    return std::unexpected(expected_here("a memory class: Vorn21Standard or Vorn21Interleaved"));
  }
  VORN_TRY_VOID(advance());

  VORN_TRY_VOID(expect("{", "'{' and the tiling"));
  VORN_TRY_VOID(expect("tiles", "'tiles' and the tiling's tile count"));
  VORN_TRY(const std::uint16_t tiles, layout_tile_count());
  VORN_TRY_VOID(expect("replicas", "'replicas' and the replica count"));
  VORN_TRY(const std::uint64_t replicas, number("a replica count", 0, u16_max));
  VORN_TRY_VOID(expect("[", "'[' and the axis tilings"));
  std::vector<mid::AxisTiling> axes;
  // An empty axis list `[]` is accepted.
  if (!current_.is("]")) {
    while (true) {
      VORN_TRY(mid::AxisTiling axis, axis_tiling());
      axes.push_back(std::move(axis));
      if (!current_.is(",")) break;
      VORN_TRY_VOID(advance());
    }
  }
  VORN_TRY_VOID(expect("]", "',' or ']'"));
  VORN_TRY_VOID(expect("}", "'}'"));
  return mid::Layout{
      order, mid::TensorTiling{tiles, static_cast<std::uint16_t>(replicas), std::move(axes)},
      memory};
}

// Grammar: `FromStart(i)` or `FromEnd(i)`, then `x` with the partition count, then `block` with
// the size, then `Reject` or `Zero`.
std::expected<mid::AxisTiling, ParseError> Parser::axis_tiling() {
  const bool from_start = current_.is("FromStart");
  if (!from_start && !current_.is("FromEnd")) {
    return std::unexpected(expected_here("an axis tiling such as FromEnd(2) x4 block 1 Reject"));
  }
  VORN_TRY_VOID(advance());
  VORN_TRY_VOID(expect("(", "'(' and the axis index"));
  VORN_TRY(const std::uint64_t index, number("an axis index", 0, u16_max));
  VORN_TRY_VOID(expect(")", "')'"));
  const auto axis_index = static_cast<std::uint16_t>(index);
  const mid::TensorAxis axis = from_start ? mid::TensorAxis(mid::TensorAxis::FromStart{axis_index})
                                          : mid::TensorAxis(mid::TensorAxis::FromEnd{axis_index});

  // The partition count is written glued to its `x`, as in `x4`.
  const std::string_view word = current_.kind == TokenKind::Word ? current_.text : "";
  // `x4` lexes as one Word, because digits may follow a letter. `x 4` leaves the Word `x` alone,
  // which the length check below rejects.
  const auto partition_error = [&] {
    return std::unexpected(invalid_at(
        current_.position, "expected 'x' and a partition count from 0 to 65535, as in x4, found " +
                               describe(current_)));
  };
  // A word shorter than 2 characters is rejected, so a bare `x` has no count.
  if (word.size() < 2 || word.front() != 'x') return partition_error();
  std::uint64_t partitions = 0;
  for (const char digit : word.substr(1)) {
    if (digit < '0' || digit > '9') return partition_error();
    partitions = partitions * 10 + static_cast<std::uint64_t>(digit - '0');
    // The count is checked after every digit. For example, `x65536` fails on its last digit.
    if (partitions > u16_max) return partition_error();
  }
  VORN_TRY_VOID(advance());
  VORN_TRY_VOID(expect("block", "'block' and the block size"));
  // The block size may be anything up to the largest 32-bit value, unlike the 16-bit fields.
  VORN_TRY(const std::uint64_t block, number("a block size", 0, u32_max));
  mid::Padding padding = mid::Padding::Reject;
  if (current_.is("Zero")) {
    padding = mid::Padding::Zero;
  } else if (!current_.is("Reject")) {
    return std::unexpected(expected_here("a padding: Reject or Zero"));
  }
  VORN_TRY_VOID(advance());
  return mid::AxisTiling{axis, static_cast<std::uint16_t>(partitions),
                         static_cast<std::uint32_t>(block), padding};
}

}  // namespace vorn::codegen::model::detail
