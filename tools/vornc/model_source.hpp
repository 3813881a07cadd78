// Reading the text of a model from a file or from standard input.
#pragma once

#include <expected>
#include <istream>
#include <string>

namespace vorn::vornc {

/// The name a model is reported under: its path, or `<stdin>` for `-`.
[[nodiscard]] std::string model_name(const std::string& path);

/// The whole text of the model at `path`, or of `in` when `path` is `-`. Error: why the
/// file cannot be read.
[[nodiscard]] std::expected<std::string, std::string> read_model(const std::string& path,
                                                                 std::istream& in);

}  // namespace vorn::vornc
