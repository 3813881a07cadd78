// The word sequences of the hot emission operations, and WordCursor, which writes them without a
// test of room per word; inline so that emission pays no call per word.
#pragma once

#include <cstddef>
#include <cstdint>
#include <expected>
#include <vector>

#include "vorn/codegen/emit/codegen_error.hpp"
#include "vorn/exchange/encoders.hpp"

namespace vorn::codegen::detail {

/// The shift of the upper part of a three-word constant, and the mask of its lower part.
inline constexpr std::uint16_t upper_part_shift = 12;
inline constexpr std::uint32_t lower_part_mask = 0xFFF;
/// The most words that one constant load takes.
inline constexpr std::size_t max_setzi_words = 3;

/// The encoder's error for a `setzi` of a register above 15.
[[nodiscard, gnu::cold]] std::unexpected<CodegenError> rejected_setzi(std::uint8_t register_number);
/// The encoder's error for a `call` that the encoder refuses.
[[nodiscard, gnu::cold]] std::unexpected<CodegenError> rejected_call(std::uint8_t return_register,
                                                                     std::uint32_t target);

/// Writes the constant load of `TileCode::setzi` at `out` for a valid register: one `setzi`
/// below 0x100000, else `setzi` of the upper 20 bits, a shift left by 12 and an add of the low
/// 12 bits (added even when 0). Returns the end of the words written.
inline std::uint32_t* write_setzi(std::uint32_t* out, std::uint8_t register_number,
                                  std::uint32_t immediate) noexcept {
  if (immediate < exchange::setzi_immediate_limit) {
    *out = exchange::setzi_m(register_number, immediate);
    return out + 1;
  }
  out[0] = exchange::setzi_m(register_number, immediate >> upper_part_shift);
  out[1] = exchange::shl_m_immediate(register_number, register_number, upper_part_shift);
  out[2] = exchange::add_m_immediate(register_number, register_number,
                                     static_cast<std::int16_t>(immediate & lower_part_mask));
  return out + 3;
}

/// Appends words to a list through a raw cursor. It takes the list over, keeps it sized ahead
/// of the cursor (the words past the cursor are not code), and `finish` cuts it back to the
/// words written. Each operation makes room for its own words first.
class WordCursor {
 public:
  /// Takes `words` over, the cursor after its last word.
  explicit WordCursor(std::vector<std::uint32_t>& words) noexcept
      : words_(words), next_(words.data() + words.size()), limit_(next_) {}
  WordCursor(const WordCursor&) = delete;
  WordCursor& operator=(const WordCursor&) = delete;
  ~WordCursor() { finish(); }

  /// Cuts the list to the words written; the cursor stays usable.
  void finish() {
    words_.resize(static_cast<std::size_t>(next_ - words_.data()));
    limit_ = next_ = words_.data() + words_.size();
  }

  /// Appends `word` unchanged.
  void word(std::uint32_t word) {
    room(1);
    *next_++ = word;
  }

  /// Appends a constant load as `TileCode::setzi`. Error: "setzi operand" for a register above
  /// 15, with nothing appended.
  [[nodiscard]] std::expected<void, CodegenError> setzi(std::uint8_t register_number,
                                                        std::uint32_t immediate) {
    if (!exchange::is_register(register_number)) [[unlikely]] {
      return rejected_setzi(register_number);
    }
    room(max_setzi_words);
    next_ = write_setzi(next_, register_number, immediate);
    return {};
  }

  /// Appends a call as `TileCode::call`. Error: "call operand" for a register above 15 or a
  /// target that is unaligned or at or above 0x200000, with nothing appended.
  [[nodiscard]] std::expected<void, CodegenError> call(std::uint32_t target,
                                                       std::uint8_t return_register) {
    if (!exchange::is_register(return_register) || !exchange::is_branch_target(target))
        [[unlikely]] {
      return rejected_call(return_register, target);
    }
    word(exchange::call_m_immediate(return_register, target));
    return {};
  }

 private:
  void room(std::size_t count) {
    if (static_cast<std::size_t>(limit_ - next_) < count) [[unlikely]]
      grow(count);
  }
  // Doubles the list (at least), keeping the words written.
  void grow(std::size_t count);

  std::vector<std::uint32_t>& words_;
  std::uint32_t* next_;
  std::uint32_t* limit_;
};

}  // namespace vorn::codegen::detail
