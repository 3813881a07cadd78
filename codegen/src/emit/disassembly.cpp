// Disassembly of generated code, one word a line.
#include "vorn/codegen/emit/disassembly.hpp"

#include <sstream>

#include "render.hpp"
#include "vorn/codegen/emit/emitter.hpp"
#include "vorn/exchange/decoder.hpp"
#include "vorn/exchange/hex.hpp"

namespace vorn::codegen {
namespace {

using exchange::Hex;

// The exchange entry marker is tested before decoding, so it is printed by name. A word that
// `decode` refuses is printed as a raw `.word` of 8 hex digits.
void print_word(std::ostream& out, std::uint32_t word) {
  if (word == exchange_entry_word) {
    out << "exchange-entry";
  } else if (const auto instruction = exchange::decode(word)) {
    out << *instruction;
  } else {
    out << ".word " << Hex{word, 8};
  }
}

}  // namespace

// Lists each code word with its address and hex, then any bytes past the last multiple of 4, one
// per line, with addresses continuing on. Last come the exchange rows, each at its own placed
// address rather than the running one.
void disassemble(std::ostream& out, const GeneratedProgram& program, std::uint32_t code_address) {
  const std::vector<std::uint8_t>& bytes = program.bytes;
  // Addresses are counted in 64 bits so that a listing never wraps around.
  std::uint64_t address = code_address;
  for (const std::uint32_t word : code_words(program)) {
    out << Hex{address, 8} << "  " << Hex{word, 8} << "  ";
    print_word(out, word);
    out << '\n';
    address += 4;
  }
  for (std::size_t at = bytes.size() / 4 * 4; at < bytes.size(); ++at, ++address) {
    out << Hex{address, 8} << "  .byte " << Hex{bytes[at], 2} << '\n';
  }
  for (const PlacedExchangeRow& row : program.exchange_rows) {
    out << "row " << Hex{row.address, 8} << "  ";
    detail::print_words(out, row.words) << '\n';
  }
}

// Renders `disassemble` into a string stream and returns its contents.
std::string disassembly(const GeneratedProgram& program, std::uint32_t code_address) {
  std::ostringstream out;
  disassemble(out, program, code_address);
  return std::move(out).str();
}

}  // namespace vorn::codegen
