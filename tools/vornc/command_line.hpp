// The command line of vornc.
#pragma once

#include <variant>

#include "options.hpp"

namespace vorn::vornc {

/// The options of `argv`, or the exit status when the run ends here: 0 after `--help`
/// (printed to standard output), 2 for a bad command line (reported on standard error).
[[nodiscard]] std::variant<Options, int> parse_command_line(int argc, const char* const* argv);

}  // namespace vorn::vornc
