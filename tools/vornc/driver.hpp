// The driver: one run of vornc from its options to its exit status.
#pragma once

#include <istream>
#include <ostream>

#include "options.hpp"

namespace vorn::vornc {

/// Reads the model of `options` (from `in` for `-`), takes it through the stages and writes
/// what the options ask for to `out`, or to the output file once everything succeeded.
/// Errors go to `err`. Returns 0 on success and 1 when the model or a stage fails.
[[nodiscard]] int run(const Options& options, std::istream& in, std::ostream& out,
                      std::ostream& err);

}  // namespace vorn::vornc
