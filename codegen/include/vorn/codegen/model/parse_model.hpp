// parse_model, which reads a model from its text.
#pragma once

#include <cstdint>
#include <expected>
#include <optional>
#include <ostream>
#include <string_view>

#include "vorn/codegen/model/model.hpp"
#include "vorn/codegen/model/parse_error.hpp"

namespace vorn::codegen::model {

/// How a model text is read.
struct ParseOptions {
  /// Replaces the tile count the text gives (its `tiles` statement); named layouts written
  /// without a tile count then spread over this many tiles.
  std::optional<std::uint16_t> tile_count;

  bool operator==(const ParseOptions&) const = default;
};

/// Reads a model: builds its graph statement by statement through the graph builder and
/// collects the tile count and input formats into a `LoweringConfig` with the default kernel
/// candidates. Reading time is linear in the length of the text. Errors (`ParseError`, at the
/// place where reading stopped): `Invalid` for text that breaks the format (bytes that are not
/// UTF-8, control characters, an unknown word or name, a number out of range, a missing
/// `tiles` statement or an empty text, a tile count of 0, repeats nested deeper than
/// `graph::max_repeat_nesting`, a layout over another tile count than the model's); `Graph`
/// for a statement the builder rejects; `Layout` for an input layout that does not fit the
/// input's shape.
[[nodiscard]] std::expected<Model, ParseError> parse_model(std::string_view text,
                                                           const ParseOptions& options = {});

/// `ParseOptions { tile_count: 4 }` or `ParseOptions { tile_count: none }`.
std::ostream& operator<<(std::ostream& out, const ParseOptions& options);

}  // namespace vorn::codegen::model
