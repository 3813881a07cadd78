// Options, what one run of vornc is asked to do.
#pragma once

#include <cstdint>
#include <optional>
#include <string>

#include "vorn/codegen/low/lowering.hpp"

namespace vorn::vornc {

/// What `--emit` writes.
enum class EmitKind : std::uint8_t {
  Graph,   ///< the model in its own file format
  Mid,     ///< the mid-level graph listing
  Low,     ///< the tile program listing
  Dot,     ///< a Graphviz graph of the mid-level program
  Report,  ///< costs, conversions, exchange traffic and tile memory
};

/// One run of the driver.
struct Options {
  /// The model file, or `-` for standard input.
  std::string model;
  /// Overrides the model's tile count.
  std::optional<std::uint16_t> tiles;
  std::optional<EmitKind> emit;
  /// Which input shards each kernel run reads; the report names it and the lower bound of
  /// exchange traffic when it is given.
  std::optional<codegen::low::Residency> residency;
  bool verify = false;
  bool simulate = false;
  bool explain = false;
  /// Where the output goes instead of standard output.
  std::optional<std::string> output;
};

}  // namespace vorn::vornc
