// Emission of long mixed step programs against a floor that only stores the same code words
// (and against one that also copies the placed exchange rows), and the throughput of the
// instruction decoder.
#include <benchmark/benchmark.h>

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "common/allocation_counter.hpp"
#include "common/floor_comparison.hpp"
#include "vorn/codegen/emit.hpp"
#include "vorn/exchange/decoder.hpp"

namespace {

using namespace vorn::codegen;
namespace bench = vorn::benchmarks;

SymbolTable runtime_symbols() {
  return SymbolTable{
      {"vorn_stack_static_worker_barrier", 0x50000},
      {"vorn_stack_static_complete", 0x50004},
      {"vorn_stack_static_host_run", 0x50008},
      {"vorn_stack_static_repeat_call", 0x5000C},
      {"vorn_stack_static_sample_cycle", 0x50010},
      {"gemm", 0x51000},
      {"gelu", 0x51400},
      {"add", 0x51800},
  };
}

std::vector<std::uint32_t> row(std::uint32_t first, std::uint32_t fill) {
  std::vector<std::uint32_t> words(exchange_row_words, fill);
  words.front() = first;
  return words;
}

// A cycle of eight steps: active and idle exchanges, and gemm, gelu and add calls whose
// operands need one- and three-word register loads; every other step takes a cycle sample
// before or after itself.
TileProgram mixed_program(std::size_t steps) {
  TileProgram program;
  program.tile = 3;
  program.steps.reserve(steps);
  for (std::size_t i = 0; program.steps.size() < steps; ++i) {
    const auto n = static_cast<std::uint32_t>(i);
    const std::uint32_t row_address = 0x100000 + 64 * (n % 1024);
    const std::uint32_t sample = 0x8000 + 8 * (n % 512);
    switch (i % 8) {
      case 0:
        program.steps.push_back(ExchangeStep{row_address, row(n, n), {sample, std::nullopt}});
        break;
      case 1:
        program.steps.push_back(
            ComputeStep{"gemm", 0x1000000 + n, {0x1100000, 0x1200000}, {64, 128}, {}});
        break;
      case 2:
        program.steps.push_back(
            ExchangeStep{row_address, row(idle_row_marker, n), {std::nullopt, sample}});
        break;
      case 3:
        program.steps.push_back(ComputeStep{"gelu", 0x4000, {0x8000}, {256}, {}});
        break;
      case 4:
        program.steps.push_back(ExchangeStep{row_address, row(n, 0), {}});
        break;
      case 5:
        program.steps.push_back(
            ComputeStep{"add", 0x2000000, {0x4000, 0x2100000}, {512}, {sample, sample + 4}});
        break;
      case 6:
        program.steps.push_back(ExchangeStep{row_address, row(n, 1), {sample, sample + 4}});
        break;
      default:
        program.steps.push_back(ComputeStep{"gemm", 0x3000, {0x3100, 0x3200, 0x3300}, {8}, {}});
        break;
    }
  }
  return program;
}

HostProgram host_phases() {
  HostProgram host;
  host.initialize = {{0x1000, false, std::nullopt}, {0x1004, false, std::nullopt}};
  host.inputs = {{0x2000, true, 0x2100}, {0x2000, true, 0x2100}, {0x2200, true, 0x2300}};
  host.outputs = {{0x3000, false, std::nullopt}, {0x3100, true, 0x3200}};
  return host;
}

// The floor of emission: the finished code words pushed into a reserved word list, then
// stored little-endian into a byte list sized once.
std::vector<std::uint8_t> store_words(const std::vector<std::uint32_t>& code) {
  std::vector<std::uint32_t> words;
  words.reserve(code.size());
  for (const std::uint32_t word : code) words.push_back(word);
  std::vector<std::uint8_t> bytes(words.size() * 4);
  std::uint8_t* out = bytes.data();
  for (const std::uint32_t word : words) {
    out[0] = static_cast<std::uint8_t>(word);
    out[1] = static_cast<std::uint8_t>(word >> 8U);
    out[2] = static_cast<std::uint8_t>(word >> 16U);
    out[3] = static_cast<std::uint8_t>(word >> 24U);
    out += 4;
  }
  return bytes;
}

// What emission returns beyond its code: the placed rows, one per exchange step.
std::vector<PlacedExchangeRow> placed_rows(const TileProgram& program) {
  std::vector<PlacedExchangeRow> rows;
  for (const TileStep& step : program.steps) {
    if (const auto* exchange = step.get_if<TileStep::Exchange>()) {
      rows.push_back(PlacedExchangeRow{exchange->step.address, exchange->step.row});
    }
  }
  return rows;
}

// A floor of the whole result: the code words as in `store_words`, and the placed rows
// copy-constructed into a reserved list.
GeneratedProgram store_output(const std::vector<std::uint32_t>& code,
                              const std::vector<PlacedExchangeRow>& rows) {
  GeneratedProgram output{store_words(code), {}};
  output.exchange_rows.reserve(rows.size());
  for (const PlacedExchangeRow& row : rows) output.exchange_rows.push_back(row);
  return output;
}

// One call of the stage and one of its floor, results destroyed; kept out of line so that an
// instruction profile (callgrind) shows the cost of each per call.
[[gnu::noinline]] void emit_once(const TileProgram& program, const SymbolTable& symbols,
                                 const HostProgram& host, const CodegenOptions& options) {
  auto generated = emit(program, symbols, host, options);
  benchmark::DoNotOptimize(generated);
}
[[gnu::noinline]] void store_words_once(const std::vector<std::uint32_t>& code) {
  auto bytes = store_words(code);
  benchmark::DoNotOptimize(bytes);
}
[[gnu::noinline]] void store_output_once(const std::vector<std::uint32_t>& code,
                                         const std::vector<PlacedExchangeRow>& rows) {
  auto output = store_output(code, rows);
  benchmark::DoNotOptimize(output);
}

// Emission of `range(0)` mixed steps, four invocations, host phases and overall samples.
void BM_EmitMixedSteps(benchmark::State& state) {
  const TileProgram program = mixed_program(static_cast<std::size_t>(state.range(0)));
  const SymbolTable symbols = runtime_symbols();
  const HostProgram host = host_phases();
  CodegenOptions options;
  options.code_address = 0x52000;
  options.invocations = 4;
  options.initial_profile_address = 0x7000;
  options.final_profile_address = 0x7004;

  const auto reference = emit(program, symbols, host, options);
  if (!reference) {
    state.SkipWithError("emission failed");
    return;
  }
  const std::vector<std::uint32_t> code = code_words(*reference);
  const std::vector<PlacedExchangeRow> rows = placed_rows(program);
  const auto subject = [&] { emit_once(program, symbols, host, options); };
  const bench::AllocationCount allocations = bench::allocations_of(subject);
  const bench::FloorComparison times = bench::compare_to_floor(
      state, subject, [&] { store_words_once(code); }, [&] { store_output_once(code, rows); });

  const auto words = static_cast<double>(code.size());
  state.counters["words"] = words;
  state.counters["ns_per_word"] = times.subject_seconds * 1e9 / words;
  state.counters["floor_ns_per_word"] = times.floor_seconds * 1e9 / words;
  state.counters["MB_per_s"] = words * 4 / times.subject_seconds / 1e6;
  state.counters["allocations"] = static_cast<double>(allocations.allocations);
  // Against the floor that also copies the placed rows, which the result must own.
  state.counters["ratio_to_output_floor"] =
      times.subject_seconds / times.further_floor_seconds.front();
}
BENCHMARK(BM_EmitMixedSteps)->Arg(32)->Arg(2048)->Arg(16384);

void BM_DecodeWords(benchmark::State& state) {
  std::uint32_t word = 0x12345678;
  for (auto _ : state) {
    word = word * 1664525U + 1013904223U;
    benchmark::DoNotOptimize(vorn::exchange::decode(word));
  }
  state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_DecodeWords);

}  // namespace

BENCHMARK_MAIN();
