// emit: the machine code of one tile from its step program, host phases and options.
#include <algorithm>
#include <bit>
#include <optional>

#include "code_address.hpp"
#include "registers.hpp"
#include "step_emission.hpp"
#include "vorn/codegen/emit/emitter.hpp"
#include "vorn/codegen/emit/validate.hpp"
#include "vorn/exchange/encoders.hpp"
#include "vorn/support/fatal.hpp"
#include "vorn/support/try.hpp"

namespace vorn::codegen {
namespace {

using detail::delta_register;
using detail::scratch_register;
using detail::stack_register;

// Words reserved per step before the steps are emitted: a short compute step or an exchange
// with a sample; longer programs grow the list a few times.
constexpr std::size_t words_per_step_estimate = 6;

// Reserves the counter's slot below the stack register and stores the invocation count.
std::expected<void, CodegenError> emit_invocation_prologue(TileCode& code,
                                                           std::uint32_t invocations) {
  // Opens the counter slot by moving the stack register down. The epilogue adds the same
  // `counter_slot_bytes` back after the last invocation.
  VORN_TRY_VOID(code.add_immediate(stack_register, stack_register, -detail::counter_slot_bytes));
  VORN_TRY_VOID(code.setzi(scratch_register, invocations));
  // The count goes to offset 0 from the stack register, where the epilogue loads, decrements and
  // stores it.
  return code.st32(scratch_register, stack_register, delta_register, 0);
}

// Writes the delta register into both exchange specials, then sets `one_register` to 1 and writes
// it to the enable special. `emit` calls this once, before the steps, when any step exchanges.
std::expected<void, CodegenError> emit_exchange_prologue(TileCode& code) {
  VORN_TRY_VOID(code.put_special(detail::exchange_special_first, delta_register));
  VORN_TRY_VOID(code.put_special(detail::exchange_special_second, delta_register));
  VORN_TRY_VOID(code.setzi(detail::one_register, 1));
  return code.put_special(detail::exchange_special_enable, detail::one_register);
}

std::expected<void, CodegenError> emit_sample_if(detail::WordCursor& code,
                                                 detail::SymbolCache& symbols,
                                                 const std::optional<std::uint32_t>& address) {
  // An absent profile address emits nothing.
  if (!address) return {};
  return detail::emit_cycle_sample(code, symbols, *address);
}

// Emits the sample before, then the entry marker word, then a barrier call for an active exchange
// only. Next comes the call of the row at `step.address`, then the sample after. The row is
// recorded at its address in step order.
std::expected<void, CodegenError> emit_exchange(detail::WordCursor& code,
                                                detail::SymbolCache& symbols,
                                                const ExchangeStep& step,
                                                const std::optional<std::uint32_t>& barrier,
                                                std::vector<PlacedExchangeRow>& rows) {
  VORN_TRY_VOID(emit_sample_if(code, symbols, step.profile.before));
  code.word(exchange_entry_word);
  if (active_exchange(step)) {
    // `emit` looks the barrier up whenever any step is active, so an absent barrier here is an
    // internal error.
    if (!barrier) support::fatal("active exchange has barrier");
    VORN_TRY_VOID(code.call(*barrier, detail::barrier_return_register));
  }
  VORN_TRY_VOID(code.call(step.address, detail::call_return_register));
  VORN_TRY_VOID(emit_sample_if(code, symbols, step.profile.after));
  rows.push_back(PlacedExchangeRow{step.address, step.row});
  return {};
}

std::expected<void, CodegenError> emit_compute_step(detail::WordCursor& code, std::uint16_t tile,
                                                    detail::SymbolCache& symbols,
                                                    const ComputeStep& step) {
  VORN_TRY_VOID(emit_sample_if(code, symbols, step.profile.before));
  VORN_TRY_VOID(detail::emit_compute(code, tile, step, symbols));
  return emit_sample_if(code, symbols, step.profile.after);
}

// Emits the steps in order and stops at the first error.
std::expected<void, CodegenError> emit_steps(detail::WordCursor& code, const TileProgram& program,
                                             detail::SymbolCache& symbols,
                                             const std::optional<std::uint32_t>& barrier,
                                             std::vector<PlacedExchangeRow>& rows) {
  for (const TileStep& step : program.steps) {
    VORN_TRY_VOID(step.visit(support::overloaded{
        [&](const TileStep::Exchange& e) {
          return emit_exchange(code, symbols, e.step, barrier, rows);
        },
        [&](const TileStep::Compute& c) {
          return emit_compute_step(code, program.tile, symbols, c.step);
        },
    }));
  }
  return {};
}

// Counts the invocation down, loops back to `invocation_start` while it is nonzero and
// releases the counter's slot once it reaches zero.
std::expected<void, CodegenError> emit_invocation_epilogue(TileCode& code,
                                                           std::uint32_t code_address,
                                                           std::uint32_t invocation_start) {
  // Worked example with 3 invocations: the stored counter becomes 2, then 1, and both times the
  // code jumps back. On the third pass it reaches 0 and branches past the jump, so the body runs
  // three times.
  VORN_TRY_VOID(code.ld32(scratch_register, stack_register, delta_register, 0));
  VORN_TRY_VOID(code.add_immediate(scratch_register, scratch_register, -1));
  VORN_TRY_VOID(code.st32(scratch_register, stack_register, delta_register, 0));
  // The exit branch's target is known only after the jump back; it is written afterwards.
  const std::size_t exit_branch = code.words.size();
  VORN_TRY_VOID(code.brz(scratch_register, 0));
  VORN_TRY_VOID(code.jump(invocation_start));
  // The address of the next word, the one after the jump back, where the slot release begins.
  VORN_TRY(const std::uint32_t exit_address, code.address(code_address));
  VORN_TRY(const std::uint32_t exit_word,
           exchange::encode_brz_m_immediate(scratch_register, exit_address));
  // Overwrites the placeholder with the branch to the real exit.
  code.words[exit_branch] = exit_word;
  // Releases the slot; this is reached only through the exit branch.
  return code.add_immediate(stack_register, stack_register, detail::counter_slot_bytes);
}

// The words least significant byte first, copied in one pass into a list sized once.
std::vector<std::uint8_t> serialise(const std::vector<std::uint32_t>& words) {
  // On a little-endian host the vector's bytes are copied as they lie. Otherwise each word is
  // split low byte first, so 0x11223344 becomes 44 33 22 11.
  if constexpr (std::endian::native == std::endian::little) {
    // The words' own bytes are already in that order.
    const auto* first = reinterpret_cast<const std::uint8_t*>(words.data());
    return std::vector<std::uint8_t>(first, first + words.size() * sizeof(std::uint32_t));
  } else {
    std::vector<std::uint8_t> bytes(words.size() * sizeof(std::uint32_t));
    std::uint8_t* out = bytes.data();
    for (const std::uint32_t word : words) {
      for (unsigned shift = 0; shift < 32; shift += 8) {
        *out++ = static_cast<std::uint8_t>(word >> shift);
      }
    }
    return bytes;
  }
}

}  // namespace

// An empty row counts as active; a row is idle only when its first word is `idle_row_marker`.
bool active_exchange(const ExchangeStep& step) noexcept {
  return step.row.empty() || step.row.front() != idle_row_marker;
}

bool active_exchange(const ComputeStep&) noexcept {
  return false;
}

// True only for an exchange step whose row is active.
bool active_exchange(const TileStep& step) noexcept {
  const auto* exchange = step.get_if<TileStep::Exchange>();
  return exchange != nullptr && active_exchange(exchange->step);
}

// Emits, in order: the initialize phases once; the counter prologue; the loop start; the input
// phases; the exchange prologue; the initial sample; the steps; the final sample; the output
// phases; the loop epilogue; and the jump to the completion symbol.
std::expected<GeneratedProgram, CodegenError> emit(const TileProgram& program,
                                                   const SymbolTable& symbols,
                                                   const HostProgram& host,
                                                   const CodegenOptions& options) {
  // Refused before validation, so no symbol is looked up.
  if (options.invocations == 0) {
    return std::unexpected(invalid("invocation count must be nonzero"));
  }
  VORN_TRY_VOID(validate(program));
  VORN_TRY(const std::uint32_t completion, symbol(symbols, complete_symbol));

  TileCode code;
  VORN_TRY_VOID(emit_host_phases(code, symbols, host.initialize));
  // With one invocation no counter slot, prologue or epilogue is emitted.
  const bool looping = options.invocations > 1;
  if (looping) VORN_TRY_VOID(emit_invocation_prologue(code, options.invocations));
  // The loop start is taken after the prologue, so each pass rereads inputs but neither stores the
  // counter again nor reruns the initialize phases.
  VORN_TRY(const std::uint32_t invocation_start, code.address(options.code_address));

  VORN_TRY_VOID(emit_host_phases(code, symbols, host.inputs));
  // A program with only idle exchanges emits no exchange prologue and needs no worker barrier
  // symbol.
  const bool exchanges_active = std::ranges::any_of(
      program.steps, [](const TileStep& step) { return active_exchange(step); });
  if (exchanges_active) VORN_TRY_VOID(emit_exchange_prologue(code));
  std::vector<PlacedExchangeRow> rows;
  {
    detail::SymbolCache cache(symbols);
    code.words.reserve(code.words.size() + words_per_step_estimate * program.steps.size());
    detail::WordCursor cursor(code.words);
    VORN_TRY_VOID(emit_sample_if(cursor, cache, options.initial_profile_address));
    std::optional<std::uint32_t> barrier;
    if (exchanges_active) {
      VORN_TRY(barrier, symbol(symbols, worker_barrier_symbol));
    }
    // Sized to the exchange step count, since `emit_exchange` pushes one row per exchange step.
    rows.reserve(static_cast<std::size_t>(std::ranges::count_if(
        program.steps, [](const TileStep& step) { return step.is<TileStep::Exchange>(); })));
    VORN_TRY_VOID(emit_steps(cursor, program, cache, barrier, rows));
    VORN_TRY_VOID(emit_sample_if(cursor, cache, options.final_profile_address));
  }  // the cursor hands the words back to `code`
  // Written through `TileCode` only after the cursor's scope has ended, so the list is already cut
  // back to the words written.
  VORN_TRY_VOID(emit_host_phases(code, symbols, host.outputs));

  if (looping) {
    VORN_TRY_VOID(emit_invocation_epilogue(code, options.code_address, invocation_start));
  }
  // Every path ends by jumping to the completion symbol's address.
  VORN_TRY_VOID(code.jump(completion));
  // The last word must have an address too: code that would run past the end of the 32-bit
  // address space is refused rather than returned.
  VORN_TRY_VOID(detail::code_address(code.words.size() - 1, options.code_address));

  // The code words as little-endian bytes, together with the exchange rows in step order.
  return GeneratedProgram{serialise(code.words), std::move(rows)};
}

}  // namespace vorn::codegen
