// SymbolCache: the addresses that the steps of one emission look up by name, each found in the
// symbol table once.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <expected>
#include <optional>
#include <string_view>

#include "vorn/codegen/emit/codegen_error.hpp"
#include "vorn/codegen/emit/symbols.hpp"

namespace vorn::codegen::detail {

/// A symbol table with the addresses found in it so far. Kernel names go through a small
/// direct-mapped table of the names last found; a name that misses it is looked up in the
/// symbol table and replaces its slot, so every answer is the symbol table's.
class SymbolCache {
 public:
  explicit SymbolCache(const SymbolTable& symbols) : symbols_(symbols) {}

  /// The address of the sampling routine, as `symbol(table, sample_cycle_symbol)`: looked up
  /// on first use, and again on every use while it is missing.
  [[nodiscard]] std::expected<std::uint32_t, CodegenError> sampler();

  /// The address of the kernel `name`; null when the symbol table has no such entry.
  [[nodiscard]] const std::uint32_t* kernel(std::string_view name);

 private:
  struct Slot {
    std::string_view name;  // a key of the symbol table
    const std::uint32_t* address = nullptr;
  };
  static constexpr std::size_t slot_count = 16;

  const SymbolTable& symbols_;
  std::optional<std::uint32_t> sampler_;
  std::array<Slot, slot_count> slots_{};
};

}  // namespace vorn::codegen::detail
