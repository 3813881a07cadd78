// Writing the driver's output to a file all at once.
#pragma once

#include <expected>
#include <string>
#include <string_view>

namespace vorn::vornc {

/// Writes `contents` to `path` through a temporary file in the same directory that is then
/// renamed over `path`, so that `path` is either left as it was or holds all of `contents`.
/// Error: a message naming what failed.
[[nodiscard]] std::expected<void, std::string> write_file_atomically(const std::string& path,
                                                                     std::string_view contents);

}  // namespace vorn::vornc
