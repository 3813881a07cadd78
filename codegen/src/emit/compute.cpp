// Emission of a compute step: operand registers, then the call of the kernel.
#include <limits>
#include <string>

#include "registers.hpp"
#include "step_emission.hpp"
#include "vorn/codegen/emit/emitter.hpp"
#include "vorn/support/try.hpp"

namespace vorn::codegen {
namespace {

// 255, the largest value that an 8-bit register number can hold.
constexpr std::size_t u8_limit = std::numeric_limits<std::uint8_t>::max();

}  // namespace

// Loads the output address into the parameter register, the input addresses into consecutive
// registers from `first_operand_register`, and the arguments into the registers after the inputs,
// then calls the kernel. For example, with two inputs they take `first_operand_register` and
// `first_operand_register + 1`, and the first argument takes `first_operand_register + 2`. Any
// refused load stops emission, and the words of earlier loads stay in the cursor.
std::expected<void, CodegenError> detail::emit_compute(WordCursor& code, std::uint16_t tile,
                                                       const ComputeStep& compute,
                                                       SymbolCache& symbols) {
  const std::size_t inputs = compute.input_addresses.size();
  // Both count checks come before any word is written, so a refused count appends nothing.
  if (inputs > u8_limit) return std::unexpected(invalid("kernel input count exceeds u8"));
  if (inputs + detail::first_operand_register > u8_limit) {
    return std::unexpected(invalid("kernel input register overflow"));
  }
  // The first argument register sits directly after the last input register.
  const auto argument_base = static_cast<std::uint8_t>(detail::first_operand_register + inputs);

  VORN_TRY_VOID(code.setzi(detail::parameter_register, compute.output_address));
  // Positions stay below 256 here: the count was tested, and registers above 15 are refused
  // by the encoder long before a position could reach 256.
  for (std::size_t i = 0; i < inputs; ++i) {
    if (i > u8_limit) return std::unexpected(invalid("kernel input count exceeds u8"));
    const auto reg = static_cast<std::uint8_t>(detail::first_operand_register + i);
    VORN_TRY_VOID(code.setzi(reg, compute.input_addresses[i]));
  }
  for (std::size_t j = 0; j < compute.arguments.size(); ++j) {
    if (j > u8_limit) return std::unexpected(invalid("kernel argument count exceeds u8"));
    const auto reg = static_cast<std::uint8_t>(argument_base + j);
    VORN_TRY_VOID(code.setzi(reg, compute.arguments[j]));
  }

  // The cache yields null for a symbol it does not hold; the error names the tile and the symbol.
  const std::uint32_t* kernel = symbols.kernel(compute.symbol);
  if (kernel == nullptr) {
    return std::unexpected(invalid("tile " + std::to_string(tile) +
                                   " references missing kernel symbol " + compute.symbol));
  }
  return code.call(*kernel, detail::call_return_register);
}

// Emits through a fresh cache and a cursor over `code.words`. The cursor's destructor cuts the
// list back to the words written when this returns, on error as well.
std::expected<void, CodegenError> emit_compute(TileCode& code, std::uint16_t tile,
                                               const ComputeStep& compute,
                                               const SymbolTable& symbols) {
  detail::SymbolCache cache(symbols);
  detail::WordCursor cursor(code.words);
  return detail::emit_compute(cursor, tile, compute, cache);
}

}  // namespace vorn::codegen
