// The errors of the inline word sequences, taken from the validating encoders, and the growth
// of WordCursor.
#include "code_words.hpp"

#include <algorithm>

#include "vorn/support/fatal.hpp"

namespace vorn::codegen::detail {
namespace {

std::unexpected<CodegenError> rejected(std::expected<std::uint32_t, exchange::ExchangeError> word) {
  if (word) support::fatal("internal error: entered unreachable code");
  return std::unexpected(CodegenError(std::move(word).error()));
}

constexpr std::size_t minimum_words = 64;

}  // namespace

std::unexpected<CodegenError> rejected_setzi(std::uint8_t register_number) {
  return rejected(exchange::encode_setzi_m(register_number, 0));
}

std::unexpected<CodegenError> rejected_call(std::uint8_t return_register, std::uint32_t target) {
  return rejected(exchange::encode_call_m_immediate(return_register, target));
}

void WordCursor::grow(std::size_t count) {
  const auto written = static_cast<std::size_t>(next_ - words_.data());
  // The capacity that the list already has is used up before it reallocates.
  words_.resize(std::max({written + count, 2 * words_.size(), words_.capacity(), minimum_words}));
  next_ = words_.data() + written;
  limit_ = words_.data() + words_.size();
}

}  // namespace vorn::codegen::detail
