// The per-step building blocks of emit, writing through a WordCursor and taking their
// addresses from a SymbolCache.
#pragma once

#include <cstdint>
#include <expected>

#include "code_words.hpp"
#include "registers.hpp"
#include "symbol_cache.hpp"
#include "vorn/codegen/emit/codegen_error.hpp"
#include "vorn/codegen/emit/step_program.hpp"

namespace vorn::codegen::detail {

/// `emit_compute` writing through `code` with the kernel's address from `symbols`; same
/// words, same errors.
[[nodiscard]] std::expected<void, CodegenError> emit_compute(WordCursor& code, std::uint16_t tile,
                                                             const ComputeStep& compute,
                                                             SymbolCache& symbols);

/// `emit_cycle_sample` writing through `code` with the routine's address from `symbols`; same
/// words, same errors.
[[nodiscard]] inline std::expected<void, CodegenError> emit_cycle_sample(WordCursor& code,
                                                                         SymbolCache& symbols,
                                                                         std::uint32_t address) {
  // The parameter register is valid, so the constant load cannot fail.
  (void)code.setzi(parameter_register, address);
  const auto sampler = symbols.sampler();
  if (!sampler) [[unlikely]] return std::unexpected(sampler.error());
  return code.call(*sampler, call_return_register);
}

}  // namespace vorn::codegen::detail
