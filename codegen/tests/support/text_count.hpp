// Counting a part's occurrences in a rendering, for tests of listings.
#pragma once

#include <cstddef>
#include <string_view>

namespace vorn::testing {

/// How often `part` (not empty) occurs in `text`, overlapping occurrences included.
inline std::size_t occurrences(std::string_view text, std::string_view part) {
  std::size_t found = 0;
  for (std::size_t at = text.find(part); at != std::string_view::npos;
       at = text.find(part, at + 1)) {
    ++found;
  }
  return found;
}

}  // namespace vorn::testing
