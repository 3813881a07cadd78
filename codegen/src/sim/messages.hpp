// The messages of `Malformed` errors, built from the renderings of their parts.
#pragma once

#include <expected>
#include <sstream>
#include <string>
#include <utility>

#include "vorn/codegen/sim/sim_error.hpp"

namespace vorn::codegen::sim::detail {

/// The renderings of `parts`, one after another.
template <class... Parts>
[[nodiscard]] std::string text(const Parts&... parts) {
  std::ostringstream out;
  (out << ... << parts);
  return std::move(out).str();
}

/// A `Malformed` error with `message`.
[[nodiscard]] inline std::unexpected<SimError> malformed(std::string message) {
  return std::unexpected<SimError>(SimError::Malformed{std::move(message)});
}

}  // namespace vorn::codegen::sim::detail
