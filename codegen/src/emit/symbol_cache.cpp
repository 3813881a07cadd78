// The lookups of SymbolCache.
#include "symbol_cache.hpp"

namespace vorn::codegen::detail {
namespace {

// A cheap spread of names over the slots: their length and three of their characters.
std::size_t slot_of(std::string_view name, std::size_t slot_count) {
  if (name.empty()) return 0;
  const auto at = [&](std::size_t position) {
    return static_cast<std::size_t>(static_cast<unsigned char>(name[position]));
  };
  return (name.size() * 7 + at(0) + at(name.size() / 2) * 3 + at(name.size() - 1) * 5) % slot_count;
}

}  // namespace

std::expected<std::uint32_t, CodegenError> SymbolCache::sampler() {
  if (!sampler_) {
    auto found = symbol(symbols_, sample_cycle_symbol);
    if (!found) return found;
    sampler_ = *found;
  }
  return *sampler_;
}

const std::uint32_t* SymbolCache::kernel(std::string_view name) {
  Slot& slot = slots_[slot_of(name, slot_count)];
  if (slot.address != nullptr && slot.name == name) return slot.address;
  const auto found = symbols_.find(name);
  if (found == symbols_.end()) return nullptr;
  slot = Slot{found->first, &found->second};
  return slot.address;
}

}  // namespace vorn::codegen::detail
