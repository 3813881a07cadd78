// Emission of one cycle sample.
#include "step_emission.hpp"
#include "vorn/codegen/emit/emitter.hpp"

namespace vorn::codegen {

// Emits through a cache over `symbols` and a cursor appending to `code.words`. The cursor's
// destructor trims the list to the words written.
std::expected<void, CodegenError> emit_cycle_sample(TileCode& code, const SymbolTable& symbols,
                                                    std::uint32_t address) {
  detail::SymbolCache cache(symbols);
  detail::WordCursor cursor(code.words);
  return detail::emit_cycle_sample(cursor, cache, address);
}

}  // namespace vorn::codegen
