// The validating encoders: each tests its operands, then makes its word with its raw builder.
#include "vorn/exchange/encoders.hpp"

#include <limits>

namespace vorn::exchange {
namespace {

// Shared limit of the 12-bit fields: `shl` amounts and `ld32`/`st32` word offsets must be below
// 4096 so that they stay under the third register field at bit 12.
constexpr std::uint32_t offset_limit = 0x1000;

// Wraps an operand-class name in the `Schedule` case; every caller passes a string literal, which
// the case's `text` view needs in order to stay valid.
std::unexpected<ExchangeError> schedule(std::string_view text) {
  return std::unexpected(ExchangeError(ExchangeError::Schedule{text}));
}

}  // namespace

std::expected<std::uint32_t, ExchangeError> encode_br_m(std::uint8_t register_number) {
  if (!is_register(register_number)) return schedule("branch register");
  return br_m(register_number);
}

std::expected<std::uint32_t, ExchangeError> encode_setzi_m(std::uint8_t register_number,
                                                           std::uint32_t immediate) {
  // A 20-bit immediate fills bits 0 to 19, just under the register field at bit 20, so any value
  // at or above 0x100000 would spill into the register.
  if (!is_register(register_number) || immediate >= setzi_immediate_limit) {
    return schedule("setzi operand");
  }
  return setzi_m(register_number, immediate);
}

std::expected<std::uint32_t, ExchangeError> encode_put_special_m(std::uint8_t special,
                                                                 std::uint8_t register_number) {
  // Only the register is tested; `special` is a full byte placed in bits 0 to 7, so all 256 values
  // fit.
  if (!is_register(register_number)) return schedule("put source register");
  return put_special_m(special, register_number);
}

std::expected<std::uint32_t, ExchangeError> encode_add_m_immediate(std::uint8_t destination,
                                                                   std::uint8_t source,
                                                                   std::int32_t immediate) {
  // The immediate is narrowed before either register is looked at.
  if (immediate < std::numeric_limits<std::int16_t>::min() ||
      immediate > std::numeric_limits<std::int16_t>::max()) {
    return schedule("add immediate operand");
  }
  // Because of that order, an input with both a wide immediate and a bad register reports the
  // immediate. A negative value such as -1 goes into the word as its 16-bit two's complement,
  // 0xFFFF.
  if (!is_register(destination) || !is_register(source)) return schedule("add register operand");
  return add_m_immediate(destination, source, static_cast<std::int16_t>(immediate));
}

std::expected<std::uint32_t, ExchangeError> encode_brz_m_immediate(std::uint8_t register_number,
                                                                   std::uint32_t target_address) {
  // The builder stores the word index target/4. A target below 0x200000 gives an index below
  // 0x80000, which stays under bit 20. An unaligned target such as 6 is refused rather than
  // truncated to index 1.
  if (!is_register(register_number) || !is_branch_target(target_address)) {
    return schedule("brz operand");
  }
  return brz_m_immediate(register_number, target_address);
}

std::expected<std::uint32_t, ExchangeError> encode_shl_m_immediate(std::uint8_t destination,
                                                                   std::uint8_t source,
                                                                   std::uint16_t immediate) {
  // The amount shares the 12-bit limit, so 4095 is the largest amount accepted.
  if (!is_register(destination) || !is_register(source) || immediate >= offset_limit) {
    return schedule("shift-left operand");
  }
  return shl_m_immediate(destination, source, immediate);
}

std::expected<std::uint32_t, ExchangeError> encode_call_m_immediate(std::uint8_t return_register,
                                                                    std::uint32_t target_address) {
  // The target rule is the same as for `brz`, so 0x1FFFFC is the highest address a call can reach.
  if (!is_register(return_register) || !is_branch_target(target_address)) {
    return schedule("call operand");
  }
  return call_m_immediate(return_register, target_address);
}

std::expected<std::uint32_t, ExchangeError> encode_ld32_m_immediate(std::uint8_t destination,
                                                                    std::uint8_t base,
                                                                    std::uint8_t delta,
                                                                    std::uint16_t word_offset) {
  // All three registers and the offset are tested together, so the error does not say which
  // operand failed.
  if (!is_register(destination) || !is_register(base) || !is_register(delta) ||
      word_offset >= offset_limit) {
    return schedule("ld32 operand");
  }
  return ld32_m_immediate(destination, base, delta, word_offset);
}

std::expected<std::uint32_t, ExchangeError> encode_st32_m_immediate(std::uint8_t source,
                                                                    std::uint8_t base,
                                                                    std::uint8_t delta,
                                                                    std::uint16_t word_offset) {
  // This mirrors `ld32`: the stored register takes the second field, the base the first and the
  // delta the third.
  if (!is_register(source) || !is_register(base) || !is_register(delta) ||
      word_offset >= offset_limit) {
    return schedule("st32 operand");
  }
  return st32_m_immediate(source, base, delta, word_offset);
}

}  // namespace vorn::exchange
