// Fuzz target: instruction words through the decoder and back through the encoders, and
// instructions through the encoders and back through the decoder.
#include <fuzzer/FuzzedDataProvider.h>

#include <cstddef>
#include <cstdint>
#include <expected>
#include <vector>

#include "fuzz_support.hpp"
#include "vorn/codegen/emit/disassembly.hpp"
#include "vorn/codegen/emit/generated_program.hpp"
#include "vorn/exchange/exchange.hpp"

namespace vorn::fuzz {
namespace {

using exchange::ExchangeError;
using exchange::Instruction;

// Items per input, so that one input runs in well under a millisecond.
constexpr int max_items = 256;

// A decoded word re-encodes to itself.
void check_word(std::uint32_t word) {
  const auto decoded = exchange::decode(word);
  if (!decoded) return;
  const auto encoded = exchange::encode(*decoded);
  require(encoded.has_value(), "a decoded instruction is rejected by its encoder");
  require(*encoded == word, "a decoded instruction re-encodes to another word");
  render(*decoded);
}

// A register operand: mostly a valid one, sometimes any byte.
std::uint8_t draw_register(FuzzedDataProvider& in) {
  return in.ConsumeBool() ? in.ConsumeIntegralInRange<std::uint8_t>(0, 15)
                          : in.ConsumeIntegral<std::uint8_t>();
}

Instruction draw_instruction(FuzzedDataProvider& in) {
  using I = Instruction;
  switch (in.ConsumeIntegralInRange(0, 8)) {
    case 0:
      return I::Br{draw_register(in)};
    case 1:
      return I::PutSpecial{in.ConsumeIntegral<std::uint8_t>(), draw_register(in)};
    case 2:
      return I::Setzi{draw_register(in), in.ConsumeIntegral<std::uint32_t>()};
    case 3:
      return I::Add{draw_register(in), draw_register(in), in.ConsumeIntegral<std::int32_t>()};
    case 4:
      return I::Shl{draw_register(in), draw_register(in), in.ConsumeIntegral<std::uint16_t>()};
    case 5:
      return I::Brz{draw_register(in), in.ConsumeIntegral<std::uint32_t>()};
    case 6:
      return I::Call{draw_register(in), in.ConsumeIntegral<std::uint32_t>()};
    case 7:
      return I::Ld32{draw_register(in), draw_register(in), draw_register(in),
                     in.ConsumeIntegral<std::uint16_t>()};
    default:
      return I::St32{draw_register(in), draw_register(in), draw_register(in),
                     in.ConsumeIntegral<std::uint16_t>()};
  }
}

// An accepted instruction decodes back to itself; a rejected one names its operand class.
// The two unchecked word builders agree with their encoders wherever those accept.
void check_instruction(const Instruction& instruction) {
  render(instruction);
  const std::expected<std::uint32_t, ExchangeError> encoded = exchange::encode(instruction);
  if (!encoded) {
    const auto* schedule = encoded.error().get_if<ExchangeError::Schedule>();
    require(schedule != nullptr && !schedule->text.empty(),
            "an encoder failed without naming the operand");
    render(encoded.error());
    return;
  }
  const auto decoded = exchange::decode(*encoded);
  require(decoded.has_value(), "an encoded word does not decode");
  require(*decoded == instruction, "an encoded word decodes to another instruction");
  if (const auto* br = instruction.get_if<Instruction::Br>()) {
    require(exchange::br_m(br->register_number) == *encoded, "br_m differs from its encoder");
  }
  if (const auto* setzi = instruction.get_if<Instruction::Setzi>()) {
    require(exchange::setzi_m(setzi->register_number, setzi->immediate) == *encoded,
            "setzi_m differs from its encoder");
  }
}

void run(const std::uint8_t* data, std::size_t size) {
  FuzzedDataProvider in(data, size);
  codegen::GeneratedProgram program;
  for (int item = 0; item < max_items && in.remaining_bytes() > 0; ++item) {
    std::uint32_t word = 0;
    if (in.ConsumeBool()) {
      word = in.ConsumeIntegral<std::uint32_t>();
      check_word(word);
    } else {
      const Instruction instruction = draw_instruction(in);
      check_instruction(instruction);
      word = exchange::encode(instruction).value_or(0);
    }
    for (unsigned shift = 0; shift < 32; shift += 8) {
      program.bytes.push_back(static_cast<std::uint8_t>(word >> shift));
    }
  }
  // The words read as a program, with a few trailing bytes that make no whole word.
  const std::vector<std::uint8_t> tail = in.ConsumeBytes<std::uint8_t>(3);
  program.bytes.insert(program.bytes.end(), tail.begin(), tail.end());
  const std::string listing = codegen::disassembly(program, in.ConsumeIntegral<std::uint32_t>());
  require(!program.bytes.empty() || listing.empty(), "an empty program has a listing");
}

}  // namespace
}  // namespace vorn::fuzz

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  vorn::fuzz::guarded([&] { vorn::fuzz::run(data, size); });
  return 0;
}
