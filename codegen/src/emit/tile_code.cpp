// The operations of TileCode, each appending the word of one encoder.
#include "vorn/codegen/emit/tile_code.hpp"

#include <array>

#include "code_address.hpp"
#include "code_words.hpp"
#include "render.hpp"
#include "vorn/exchange/encoders.hpp"
#include "vorn/support/try.hpp"

namespace vorn::codegen {
namespace {

// The register that jump loads with its target before branching through it; whatever it held
// before a jump is overwritten.
constexpr std::uint8_t jump_register = 0;

}  // namespace

// Appends the word as given, with no encoder check.
void TileCode::instruction(std::uint32_t instruction) {
  words.push_back(instruction);
}

std::expected<void, CodegenError> TileCode::ld32(std::uint8_t destination, std::uint8_t base,
                                                 std::uint8_t delta, std::uint16_t offset) {
  // When the encoder rejects the operands, its error is returned and the push below is not
  // reached, so the code is unchanged.
  VORN_TRY(const std::uint32_t word,
           exchange::encode_ld32_m_immediate(destination, base, delta, offset));
  words.push_back(word);
  return {};
}

std::expected<void, CodegenError> TileCode::st32(std::uint8_t source, std::uint8_t base,
                                                 std::uint8_t delta, std::uint16_t offset) {
  VORN_TRY(const std::uint32_t word,
           exchange::encode_st32_m_immediate(source, base, delta, offset));
  words.push_back(word);
  return {};
}

std::expected<void, CodegenError> TileCode::add_immediate(std::uint8_t destination,
                                                          std::uint8_t source,
                                                          std::int32_t immediate) {
  VORN_TRY(const std::uint32_t word,
           exchange::encode_add_m_immediate(destination, source, immediate));
  words.push_back(word);
  return {};
}

std::expected<void, CodegenError> TileCode::put_special(std::uint8_t special,
                                                        std::uint8_t register_number) {
  VORN_TRY(const std::uint32_t word, exchange::encode_put_special_m(special, register_number));
  words.push_back(word);
  return {};
}

std::expected<void, CodegenError> TileCode::call(std::uint32_t target,
                                                 std::uint8_t return_register) {
  // Call checks its operands here rather than through an encoder. A return register that is not a
  // register, or a target that is not a branch target, gives the rejected_call error and appends
  // nothing.
  if (!exchange::is_register(return_register) || !exchange::is_branch_target(target)) {
    return detail::rejected_call(return_register, target);
  }
  words.push_back(exchange::call_m_immediate(return_register, target));
  return {};
}

std::expected<void, CodegenError> TileCode::brz(std::uint8_t register_number,
                                                std::uint32_t target) {
  VORN_TRY(const std::uint32_t word, exchange::encode_brz_m_immediate(register_number, target));
  words.push_back(word);
  return {};
}

std::expected<void, CodegenError> TileCode::setzi(std::uint8_t register_number,
                                                  std::uint32_t immediate) {
  if (!exchange::is_register(register_number)) return detail::rejected_setzi(register_number);
  // The load of a constant takes a variable number of words, up to max_setzi_words. write_setzi
  // fills this buffer and returns one past its last word, so only the words it wrote are appended.
  // The register is checked first, so nothing is written for an invalid register.
  std::array<std::uint32_t, detail::max_setzi_words> sequence{};
  std::uint32_t* end = detail::write_setzi(sequence.data(), register_number, immediate);
  words.insert(words.end(), sequence.data(), end);
  return {};
}

std::expected<void, CodegenError> TileCode::jump(std::uint32_t target) {
  // The constant load comes first so that the branch below reads the target from jump_register. If
  // the load fails, its error is returned and nothing is appended.
  VORN_TRY_VOID(setzi(jump_register, target));
  VORN_TRY(const std::uint32_t branch, exchange::encode_br_m(jump_register));
  words.push_back(branch);
  return {};
}

// The address the next appended word will have: the number of words so far, placed from base by
// code_address.
std::expected<std::uint32_t, CodegenError> TileCode::address(std::uint32_t base) const {
  return detail::code_address(words.size(), base);
}

std::ostream& operator<<(std::ostream& out, const TileCode& code) {
  out << "TileCode ";
  return detail::print_words(out, code.words);
}

}  // namespace vorn::codegen
