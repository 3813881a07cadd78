// Fuzz target: a step program, host program, options and symbol table drawn from the input,
// emitted, and every emitted word decoded.
#include <fuzzer/FuzzedDataProvider.h>

#include <array>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <vector>

#include "fuzz_support.hpp"
#include "vorn/codegen/emit.hpp"
#include "vorn/exchange/exchange.hpp"

namespace vorn::fuzz {
namespace {

using namespace vorn::codegen;
using exchange::Instruction;

// Bounds per input, so that one input runs in well under a millisecond.
constexpr int max_steps = 24;
// max_phases bounds each of the three host phase lists, and max_operands bounds both the inputs
// and the arguments of a compute step.
constexpr int max_phases = 6;
constexpr int max_operands = 9;

// draw_symbols puts each of these names into the table with chance 7 in 8, so some inputs lack one
// of them.
constexpr std::array<std::string_view, 5> runtime_symbols = {complete_symbol, worker_barrier_symbol,
                                                             sample_cycle_symbol, host_run_symbol,
                                                             repeat_call_symbol};
// Compute steps name one of these kernels in 5 of every 8 draws of draw_symbol_name.
constexpr std::array<std::string_view, 4> kernel_symbols = {"gemm", "gelu", "add", "cast"};

// Mostly addresses that calls can reach, sometimes any 32-bit number.
std::uint32_t draw_address(FuzzedDataProvider& in) {
  // Case 0 gives a multiple of 4 below branch_target_limit (a draw of 3 gives 12). Case 1 stays
  // below setzi_immediate_limit. Case 2 lands among the top 256 values of the 32-bit range. The
  // default case gives any value.
  switch (in.ConsumeIntegralInRange(0, 3)) {
    case 0:
      return in.ConsumeIntegralInRange<std::uint32_t>(0, exchange::branch_target_limit / 4 - 1) * 4;
    case 1:
      return in.ConsumeIntegralInRange<std::uint32_t>(0, exchange::setzi_immediate_limit - 1);
    case 2:
      return in.ConsumeIntegralInRange<std::uint32_t>(0xFFFFFF00, 0xFFFFFFFF);
    default:
      return in.ConsumeIntegral<std::uint32_t>();
  }
}

std::optional<std::uint32_t> draw_optional_address(FuzzedDataProvider& in) {
  // Absent with chance one half; otherwise an address drawn as above.
  if (!in.ConsumeBool()) return std::nullopt;
  return draw_address(in);
}

std::string draw_symbol_name(FuzzedDataProvider& in) {
  // Case 0 gives a runtime symbol, case 1 the empty name, case 2 a random string of at most 8
  // bytes, and cases 3 to 7 a kernel name.
  switch (in.ConsumeIntegralInRange(0, 7)) {
    case 0:
      return std::string(
          runtime_symbols[in.ConsumeIntegralInRange<std::size_t>(0, runtime_symbols.size() - 1)]);
    case 1:
      return {};
    case 2:
      return in.ConsumeRandomLengthString(8);
    default:
      return std::string(
          kernel_symbols[in.ConsumeIntegralInRange<std::size_t>(0, kernel_symbols.size() - 1)]);
  }
}

SymbolTable draw_symbols(FuzzedDataProvider& in) {
  SymbolTable symbols;
  // emplace keeps the first address given for a name. An extra entry drawn below under a name
  // already present therefore leaves the table unchanged.
  for (const std::string_view name : runtime_symbols) {
    if (in.ConsumeIntegralInRange(0, 7) != 0) symbols.emplace(name, draw_address(in));
  }
  for (const std::string_view name : kernel_symbols) {
    if (in.ConsumeIntegralInRange(0, 7) != 0) symbols.emplace(name, draw_address(in));
  }
  // With chance 1 in 8 one more entry is added under a drawn name, which may be a runtime symbol,
  // empty, random or a kernel name.
  if (in.ConsumeIntegralInRange(0, 7) == 0) symbols.emplace(draw_symbol_name(in), draw_address(in));
  return symbols;
}

StepProfile draw_profile(FuzzedDataProvider& in) {
  // Three in four steps get the default profile; the rest get two independently optional
  // addresses.
  if (in.ConsumeIntegralInRange(0, 3) != 0) return {};
  return StepProfile{draw_optional_address(in), draw_optional_address(in)};
}

ExchangeStep draw_exchange(FuzzedDataProvider& in) {
  ExchangeStep step;
  step.address = draw_address(in);
  // Seven in eight rows have exchange_row_words words. The rest have 0 to 12, so rows shorter and
  // longer than that occur.
  const std::size_t words = in.ConsumeIntegralInRange(0, 7) != 0
                                ? exchange_row_words
                                : in.ConsumeIntegralInRange<std::size_t>(0, 12);
  for (std::size_t i = 0; i < words; ++i) {
    // Only the first word of a row may be idle_row_marker, with chance one half; every other word
    // is arbitrary.
    step.row.push_back(i == 0 && in.ConsumeBool() ? idle_row_marker
                                                  : in.ConsumeIntegral<std::uint32_t>());
  }
  step.profile = draw_profile(in);
  return step;
}

ComputeStep draw_compute(FuzzedDataProvider& in) {
  ComputeStep step;
  step.symbol = draw_symbol_name(in);
  step.output_address = draw_address(in);
  // Three in four compute steps get 1 to 3 inputs. The rest get 0 to max_operands, so both none
  // and nine occur.
  const int inputs = in.ConsumeIntegralInRange(0, 3) != 0
                         ? in.ConsumeIntegralInRange(1, 3)
                         : in.ConsumeIntegralInRange(0, max_operands);
  for (int i = 0; i < inputs; ++i) step.input_addresses.push_back(draw_address(in));
  const int arguments = in.ConsumeIntegralInRange(0, max_operands);
  for (int i = 0; i < arguments; ++i) step.arguments.push_back(draw_address(in));
  step.profile = draw_profile(in);
  return step;
}

std::vector<HostPhase> draw_phases(FuzzedDataProvider& in) {
  // The vector is sized first, to 0 to max_phases entries, and each entry is then filled in order.
  std::vector<HostPhase> phases(in.ConsumeIntegralInRange<std::size_t>(0, max_phases));
  for (HostPhase& phase : phases) {
    phase.address = draw_address(in);
    phase.active = in.ConsumeBool();
    // The run table is present with chance 7 in 8.
    phase.run_table =
        in.ConsumeIntegralInRange(0, 7) != 0 ? std::optional(draw_address(in)) : std::nullopt;
  }
  return phases;
}

CodegenOptions draw_options(FuzzedDataProvider& in) {
  CodegenOptions options;
  // Half the time the code starts at address 0, so the loop-exit arithmetic in check_program also
  // runs from zero.
  options.code_address = in.ConsumeBool() ? 0 : draw_address(in);
  // Case 0 runs once and case 1 draws 0 to 3, so zero invocations occur. The other half of the
  // draws take any 32-bit count.
  switch (in.ConsumeIntegralInRange(0, 3)) {
    case 0:
      options.invocations = 1;
      break;
    case 1:
      options.invocations = in.ConsumeIntegralInRange<std::uint32_t>(0, 3);
      break;
    default:
      options.invocations = in.ConsumeIntegral<std::uint32_t>();
  }
  options.initial_profile_address = draw_optional_address(in);
  options.final_profile_address = draw_optional_address(in);
  return options;
}

// The value that the words before the final `br r0` leave in r0: one `setzi`, or `setzi`,
// `shl 12` and `add`.
std::optional<std::uint32_t> jump_target(const std::vector<std::optional<Instruction>>& code) {
  // Short form: a setzi just before the final br gives its immediate. Long form: setzi, shl by 12
  // and add before the br; setzi 0x12, shl 12, add 0x345 gives 0x12345. An empty entry stands for
  // an exchange entry word and stops the match.
  const std::size_t n = code.size();
  if (n >= 2 && code[n - 2]) {
    if (const auto* setzi = code[n - 2]->get_if<Instruction::Setzi>()) return setzi->immediate;
  }
  if (n < 4 || !code[n - 4] || !code[n - 3] || !code[n - 2]) return std::nullopt;
  const auto* setzi = code[n - 4]->get_if<Instruction::Setzi>();
  const auto* shl = code[n - 3]->get_if<Instruction::Shl>();
  const auto* add = code[n - 2]->get_if<Instruction::Add>();
  if (setzi == nullptr || shl == nullptr || add == nullptr || shl->amount != 12)
    return std::nullopt;
  // The add's signed immediate is converted to unsigned, so a negative one subtracts modulo 2^32.
  return (setzi->immediate << 12U) + static_cast<std::uint32_t>(add->immediate);
}

// What a successful emission promises: whole words, each the exchange entry or a word an
// encoder produces; one placed row per exchange step, as given; calls only to symbols and
// exchange rows; the loop's exit inside the code; and a last jump to the completion routine.
void check_program(const GeneratedProgram& generated, const TileProgram& program,
                   const SymbolTable& symbols, const CodegenOptions& options) {
  // Checked first, since code_words reads the bytes as whole words.
  require(generated.bytes.size() % 4 == 0, "the code is no whole number of words");
  const std::vector<std::uint32_t> words = code_words(generated);

  // Calls may target any symbol's address or any exchange step's address. Exchange steps are
  // matched to placed rows by order: the k-th exchange step to exchange_rows[k].
  std::set<std::uint32_t> call_targets;
  for (const auto& entry : symbols) call_targets.insert(entry.second);
  std::size_t exchanges = 0;
  for (const TileStep& step : program.steps) {
    if (const auto* exchange = step.get_if<TileStep::Exchange>()) {
      require(exchanges < generated.exchange_rows.size(), "an exchange step has no placed row");
      const PlacedExchangeRow& row = generated.exchange_rows[exchanges];
      require(row.address == exchange->step.address && row.words == exchange->step.row,
              "a placed row differs from its step");
      call_targets.insert(exchange->step.address);
      ++exchanges;
    }
  }
  // With the bound checked inside the loop, this makes the number of placed rows equal the number
  // of exchange steps.
  require(exchanges == generated.exchange_rows.size(), "more rows placed than exchange steps");

  std::vector<std::optional<Instruction>> code;
  code.reserve(words.size());
  std::size_t entries = 0;
  for (std::size_t i = 0; i < words.size(); ++i) {
    // The exchange entry word is not decoded. An empty entry keeps code aligned with word indices,
    // which jump_target relies on.
    if (words[i] == exchange_entry_word) {
      ++entries;
      code.emplace_back();
      continue;
    }
    const auto decoded = exchange::decode(words[i]);
    require(decoded.has_value(), "an emitted word does not decode");
    // Decoding and then re-encoding must give back the same word, so every emitted word is one an
    // encoder produces.
    const auto encoded = exchange::encode(*decoded);
    require(encoded.has_value() && *encoded == words[i], "an emitted word does not re-encode");
    if (const auto* call = decoded->get_if<Instruction::Call>()) {
      require(call_targets.contains(call->target_address), "a call to neither symbol nor row");
    }
    if (const auto* brz = decoded->get_if<Instruction::Brz>()) {
      // A brz is expected only in looped code, that is with more than one invocation.
      require(options.invocations > 1, "a branch in code that runs once");
      // The offset is taken in 64 bits, and a target below code_address is rejected by the first
      // comparison. With code_address 0x100 and target 0x120 the exit is word 8, which needs i
      // below 8 and at least 9 words.
      const std::uint64_t exit = std::uint64_t{brz->target_address} - options.code_address;
      require(brz->target_address >= options.code_address && exit % 4 == 0 && exit / 4 > i &&
                  exit / 4 < words.size(),
              "the loop exit lies outside the code after its branch");
    }
    code.push_back(decoded);
  }
  // Each exchange step has exactly one entry word in the code.
  require(entries == exchanges, "exchange entries differ from exchange steps");
  require(!code.empty() && code.back() == Instruction(Instruction::Br{0}),
          "the code does not end in a jump through r0");
  // Compares the r0 value built before the last br with the completion routine's address in the
  // table.
  require(jump_target(code) == symbols.find(complete_symbol)->second,
          "the last jump does not reach the completion routine");
  // Code that passed the checks above holds at least the final br, so its listing must not be
  // empty.
  const std::string listing = disassembly(generated, options.code_address);
  require(!listing.empty(), "a program without a listing");
}

void run(const std::uint8_t* data, std::size_t size) {
  FuzzedDataProvider in(data, size);
  const SymbolTable symbols = draw_symbols(in);
  TileProgram program;
  program.tile = in.ConsumeIntegral<std::uint16_t>();
  const int steps = in.ConsumeIntegralInRange(0, max_steps);
  for (int i = 0; i < steps; ++i) {
    if (in.ConsumeBool()) {
      program.steps.emplace_back(draw_exchange(in));
    } else {
      program.steps.emplace_back(draw_compute(in));
    }
  }
  HostProgram host;
  host.initialize = draw_phases(in);
  host.inputs = draw_phases(in);
  host.outputs = draw_phases(in);
  const CodegenOptions options = draw_options(in);

  // Validation runs on its own, so its error can be compared with the one emission reports.
  const auto valid = validate(program);
  const auto generated = emit(program, symbols, host, options);
  // With zero invocations, emission of an invalid program is left unchecked; otherwise it must
  // fail with exactly the validation error.
  if (!valid && options.invocations != 0) {
    require(!generated && generated.error() == valid.error(),
            "emission of an invalid program does not fail with the validation error");
  }
  // A failed emission is only rendered; the program checks apply to successful ones.
  if (!generated) {
    render(generated.error());
    return;
  }
  check_program(*generated, program, symbols, options);
  render(*generated);
}

}  // namespace
}  // namespace vorn::fuzz

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  vorn::fuzz::guarded([&] { vorn::fuzz::run(data, size); });
  return 0;
}
