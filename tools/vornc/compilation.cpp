// The two lowering stages of a compilation and their verifiers.
#include "compilation.hpp"

#include "vorn/codegen/low/lowering.hpp"
#include "vorn/codegen/low/verify.hpp"
#include "vorn/codegen/mid/lowering.hpp"
#include "vorn/codegen/mid/verify.hpp"

namespace vorn::vornc {

// Runs mid::lower on the graph, config and costs. The result is stored in compilation.lowered only
// after verification passes, so any failure leaves lowered empty and lower_low must not be called.
std::expected<void, std::string> lower_mid(Compilation& compilation, bool verify) {
  auto lowered = codegen::mid::lower(compilation.graph, compilation.config, compilation.costs);
  if (!lowered) {
    return std::unexpected("mid-level lowering failed: " + to_string(lowered.error()));
  }
  if (verify) {
    if (const auto verified = codegen::mid::verify(*lowered); !verified) {
      return std::unexpected("mid-level graph fails verification: " + to_string(verified.error()));
    }
  }
  compilation.lowered = std::move(*lowered);
  return {};
}

// Precondition: compilation.lowered holds a value, because it is dereferenced without a check. The
// tile count comes from the mid-level config and the residency from the compilation.
std::expected<void, std::string> lower_low(Compilation& compilation, bool verify) {
  auto program = codegen::low::lower_to_tiles(
      *compilation.lowered,
      codegen::low::LowLoweringConfig{compilation.config.tile_count, compilation.residency});
  if (!program) {
    return std::unexpected("tile lowering failed: " + to_string(program.error()));
  }
  if (verify) {
    if (const auto verified = codegen::low::verify(*program); !verified) {
      return std::unexpected("tile program fails verification: " + to_string(verified.error()));
    }
  }
  // As in lower_mid, program is filled only once lowering and the optional verification both
  // succeeded.
  compilation.program = std::move(*program);
  return {};
}

}  // namespace vorn::vornc
