// Renderings of the emission result.
#include "vorn/codegen/emit/generated_program.hpp"

#include <array>
#include <string_view>

#include "render.hpp"
#include "vorn/exchange/hex.hpp"
#include "vorn/support/print.hpp"

namespace vorn::codegen {

// Packs the byte image into 32-bit words, low byte first: bytes 01 02 03 04 give 0x04030201. The
// loop only takes whole groups of four, so any trailing one to three bytes are left out; 10 bytes
// give 2 words.
std::vector<std::uint32_t> code_words(const GeneratedProgram& program) {
  const std::vector<std::uint8_t>& bytes = program.bytes;
  std::vector<std::uint32_t> words;
  words.reserve(bytes.size() / 4);
  for (std::size_t at = 0; at + 4 <= bytes.size(); at += 4) {
    words.push_back(std::uint32_t{bytes[at]} | std::uint32_t{bytes[at + 1]} << 8U |
                    std::uint32_t{bytes[at + 2]} << 16U | std::uint32_t{bytes[at + 3]} << 24U);
  }
  return words;
}

std::ostream& operator<<(std::ostream& out, const PlacedExchangeRow& row) {
  out << "PlacedExchangeRow { address: " << exchange::Hex{row.address} << ", words: ";
  return detail::print_words(out, row.words) << " }";
}

std::ostream& operator<<(std::ostream& out, const GeneratedProgram& program) {
  constexpr std::array<char, 16> digits{'0', '1', '2', '3', '4', '5', '6', '7',
                                        '8', '9', 'A', 'B', 'C', 'D', 'E', 'F'};
  out << "GeneratedProgram { bytes: [";
  std::string_view separator;
  for (const std::uint8_t byte : program.bytes) {
    // Each byte is written as two uppercase hex digits, high nibble first (0xA7 gives "A7"). The
    // separator is empty only before the first byte, so the bytes come out blank-separated with no
    // trailing blank.
    out << separator << digits[byte >> 4U] << digits[byte & 0xFU];
    separator = " ";
  }
  out << "], exchange_rows: ";
  return support::print_list(out, program.exchange_rows) << " }";
}

}  // namespace vorn::codegen
