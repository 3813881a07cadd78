// Numbers, quoted names, shapes and formats as the model format writes them.
#include "text_output.hpp"

#include <charconv>
#include <limits>
#include <optional>

#include "text_checks.hpp"
#include "vorn/support/print.hpp"

namespace vorn::codegen::model::detail {
namespace {

/// The named constructor call that makes `layout`, such as `amp_left(16, 4)`, if any.
std::optional<std::string> layout_name(const mid::Layout& layout, std::uint16_t model_tiles) {
  using mid::Layout;
  // Each named constructor is rebuilt with this layout's own tile count and compared. The count is
  // printed only when it differs from `model_tiles`.
  const std::uint16_t tiles = layout.tiling.tile_count;
  std::string tile_argument;
  if (tiles != model_tiles) append_number(tile_argument, tiles);
  // With no inner size and no tile argument the bare name is used, as in "replicated". With inner
  // 16, tiles 4 and `model_tiles` 8 the result is "amp_left(16, 4)". With only a differing tile
  // count it is "row_sharded(4)".
  const auto call = [&](std::string name, std::optional<std::uint32_t> inner) {
    if (!inner && tile_argument.empty()) return name;
    name += '(';
    if (inner) append_number(name, *inner);
    if (inner && !tile_argument.empty()) name += ", ";
    return name + tile_argument + ')';
  };
  // The tests run in order, and the first constructor that matches names the layout.
  if (layout == Layout::row_major(mid::TensorTiling::replicated(tiles))) {
    return call("replicated", std::nullopt);
  }
  if (layout == Layout::row_sharded(tiles)) return call("row_sharded", std::nullopt);
  if (layout == Layout::head_sharded(tiles)) return call("head_sharded", std::nullopt);
  if (layout == Layout::amp_output(tiles)) return call("amp_output", std::nullopt);
  const auto& axes = layout.tiling.axes;
  constexpr std::uint32_t inner_max = std::numeric_limits<std::uint16_t>::max();
  // The inner size is taken from the block size of axis 1 for `amp_left` and of axis 0 for
  // `amp_right`. It is narrowed to 16 bits only when it fits.
  if (axes.size() == 2 && axes[1].block_size <= inner_max) {
    const auto inner = static_cast<std::uint16_t>(axes[1].block_size);
    if (layout == Layout::amp_left(inner, tiles)) return call("amp_left", inner);
  }
  if (axes.size() == 2 && axes[0].block_size <= inner_max) {
    const auto inner = static_cast<std::uint16_t>(axes[0].block_size);
    if (layout == Layout::amp_right(inner, tiles)) return call("amp_right", inner);
  }
  // No constructor matches, so `append_format` writes the layout in full.
  return std::nullopt;
}

}  // namespace

void append_number(std::string& out, std::uint64_t number) {
  // Twenty characters hold the largest uint64 value, 18446744073709551615, so `to_chars` always
  // has room.
  char digits[20];
  const auto [end, error] = std::to_chars(digits, digits + sizeof digits, number);
  out.append(digits, end);
}

void append_quoted(std::string& out, std::string_view text) {
  constexpr char hex[] = "0123456789ABCDEF";
  out += '"';
  for (std::size_t at = 0; at < text.size();) {
    const char c = text[at];
    const auto byte = static_cast<unsigned char>(c);
    if (c == '"' || c == '\\') {
      out += '\\';
      out += c;
    } else if (c == '\n') {
      out += "\\n";
    } else if (c == '\t') {
      out += "\\t";
    } else if (c == '\r') {
      out += "\\r";
    } else if (byte >= 0x20 && byte < 0x7F) {
      out += c;
    } else if (const std::size_t length = byte >= 0x80 ? utf8_sequence_length(text, at) : 0;
               length > 0) {
      out.append(text.substr(at, length));
      at += length;
      continue;
    } else {
      // Other control bytes, DEL and non-UTF-8 bytes are written as `\xHH`, one byte at a time.
      out += "\\x";
      out += hex[byte >> 4U];
      out += hex[byte & 0xFU];
    }
    ++at;
  }
  out += '"';
}

void append_shape(std::string& out, const graph::TensorShape& shape) {
  out += '[';
  for (std::size_t axis = 0; axis < shape.dimensions.size(); ++axis) {
    if (axis > 0) out += ", ";
    // A rank-0 shape gives "[]".
    append_number(out, shape.dimensions[axis]);
  }
  out += ']';
}

void append_format(std::string& out, const mid::TensorFormat& format, std::uint16_t model_tiles) {
  out += support::to_text(format.precision);
  out += ' ';
  // The precision text, a space, then the layout.
  if (std::optional<std::string> name = layout_name(format.layout, model_tiles)) {
    out += *name;
  } else {
    out += support::to_text(format.layout);
  }
}

}  // namespace vorn::codegen::model::detail
