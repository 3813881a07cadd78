// Appending the pieces of a model text: numbers, quoted names, shapes and formats.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "vorn/codegen/graph/tensor_shape.hpp"
#include "vorn/codegen/mid/tensor_type.hpp"

namespace vorn::codegen::model::detail {

/// Appends `number` in decimal.
void append_number(std::string& out, std::uint64_t number);

/// Appends `text` in double quotes so that reading it back gives the same bytes: `"` and `\`
/// escaped, tab, line feed and carriage return as `\t`, `\n`, `\r`, other control characters
/// and bytes that are not UTF-8 as `\xHH`.
void append_quoted(std::string& out, std::string_view text);

/// Appends `[8, 64]`.
void append_shape(std::string& out, const graph::TensorShape& shape);

/// Appends the format as the model format writes it: the precision, then the layout by the
/// name of its constructor when it is one (`row_sharded`, `amp_left(16)`, with the tile count
/// left out when it is `model_tiles`), else in full as layouts are listed
/// (`RowMajor Vorn21Standard {tiles 4 replicas 1 [...]}`).
void append_format(std::string& out, const mid::TensorFormat& format, std::uint16_t model_tiles);

}  // namespace vorn::codegen::model::detail
