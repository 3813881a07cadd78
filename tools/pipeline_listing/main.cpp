// Runs a fixed sample through the whole pipeline and prints every stage's listing and the
// emitted code of each tile in hexadecimal. Its output is compared byte for byte with a
// committed file in every build, so builds by different compilers must agree on all of it.
#include <cstdint>
#include <iostream>
#include <string>
#include <string_view>
#include <vector>

#include "vorn/codegen/emit.hpp"
#include "vorn/codegen/graph.hpp"
#include "vorn/codegen/low.hpp"
#include "vorn/codegen/mid.hpp"
#include "vorn/support/try.hpp"

namespace {

using namespace vorn::codegen;

// The same count sets the tiles in the mid-level config, the row split of every input and the tile
// lowering, so each input is split into as many row shards as there are tiles.
constexpr std::uint16_t tile_count = 2;
// Passed both to `emit` and to `disassembly`, so the listed addresses are the ones the code was
// emitted for.
constexpr std::uint32_t code_address = 0x52000;
// Exchange rows sit at `row_base + phase * row_stride`: phase 2 gives 0x60000 + 2 * 0x40 =
// 0x60080.
constexpr std::uint32_t row_base = 0x60000;
constexpr std::uint32_t row_stride = 0x40;
// Shards sit at `shard_base + index * shard_stride`: shard 3 gives 0x70000 + 3 * 0x100 = 0x70300.
constexpr std::uint32_t shard_base = 0x70000;
constexpr std::uint32_t shard_stride = 0x100;

// x runs twice through h = gelu(h @ w[i] + b), then through one more GELU.
std::expected<graph::ComputeGraph, graph::GraphError> sample_graph() {
  graph::ComputeGraph graph;
  VORN_TRY(const graph::ValueId x, graph.host_input("x", {8, 16}));
  VORN_TRY(const graph::ValueId w0, graph.parameter("w0", {16, 16}));
  VORN_TRY(const graph::ValueId w1, graph.parameter("w1", {16, 16}));
  VORN_TRY(const graph::ValueId b, graph.parameter("b", {8, 16}));
  VORN_TRY(const graph::ValueSequenceId weights, graph.value_sequence("weights", {w0, w1}));
  // `x` is carried from one iteration to the next, `b` is the same in every iteration, and one
  // element of `weights` is taken per iteration; the body reads them as `carried[0]`,
  // `invariants[0]` and `iterated[0]`, and its one result is the value carried onward.
  VORN_TRY(const std::vector<graph::ValueId> results,
           graph.repeat(2, {x}, {b}, {weights},
                        [](graph::RegionBuilder& body, const graph::RepeatArguments& args)
                            -> std::expected<std::vector<graph::ValueId>, graph::GraphError> {
                          // An 8 by 16 value times a 16 by 16 weight gives 8 by 16 again, the
                          // shape of `b`, so the sum and the carried value keep one shape across
                          // both iterations.
                          VORN_TRY(const graph::ValueId product,
                                   body.gemm(args.carried[0], args.iterated[0]));
                          VORN_TRY(const graph::ValueId sum, body.add(product, args.invariants[0]));
                          VORN_TRY(const graph::ValueId activated, body.gelu(sum));
                          return std::vector<graph::ValueId>{activated};
                        }));
  // `results[0]` is the value carried out of the last iteration.
  VORN_TRY(const graph::ValueId y, graph.gelu(results[0]));
  VORN_TRY_VOID(graph.set_outputs({y}));
  return graph;
}

// The inputs arrive split by rows, the weights in F32 so that the lowering converts them.
mid::LoweringConfig sample_config(const graph::ComputeGraph& graph) {
  mid::LoweringConfig config(tile_count);
  for (const graph::GraphInput& input : graph.inputs()) {
    // Only `w0` and `w1` are 16 by 16 parameters; `b` (8 by 16) and the host input `x` stay F16.
    const mid::Precision precision =
        input.kind == graph::GraphInputKind::Parameter && input.shape == graph::TensorShape{16, 16}
            ? mid::Precision(mid::Precision::F32{})
            : mid::Precision(mid::Precision::F16{});
    // `with_input` is called on an rvalue, so the config is moved in and its result assigned back.
    config = std::move(config).with_input(
        input.value, mid::TensorFormat{precision, mid::Layout::row_sharded(tile_count)});
  }
  return config;
}

std::uint32_t shard_address(low::LowShardId shard) {
  return shard_base + shard.index() * shard_stride;
}

std::string kernel_symbol(const low::LowKernel& kernel) {
  // The inner lambdas return string literals; the outer lambda's declared `std::string` return
  // type gives every branch the same type.
  return kernel.visit(vorn::support::overloaded{
      [](const low::LowKernel::Kernel& k) -> std::string {
        return k.kernel.visit(vorn::support::overloaded{
            [](const mid::MidKernel::Gemm&) { return "gemm"; },
            [](const mid::MidKernel::Gelu&) { return "gelu"; },
            [](const mid::MidKernel::Add&) { return "add"; },
            [](const mid::MidKernel::FlashAttention&) { return "flash_attention"; },
        });
      },
      [](const low::LowKernel::Cast&) -> std::string { return "cast"; },
      [](const low::LowKernel::Rearrange&) -> std::string { return "rearrange"; },
  });
}

// The steps of one tile's work list, repeat bodies unrolled: every exchange phase becomes an
// active exchange step at its row's address, every kernel run a call with its output and all
// of its operand shards as addresses.
void append_steps(const low::TileWorkList& list, std::vector<TileStep>& steps) {
  for (const low::TileWork& work : list.work) {
    work.visit(vorn::support::overloaded{
        [&](const low::TileWork::Exchange& exchange) {
          // The first word holds the phase index and the second the tile; the remaining words stay
          // zero.
          std::vector<std::uint32_t> row(exchange_row_words, 0);
          row[0] = exchange.phase.index();
          row[1] = list.tile;
          steps.emplace_back(ExchangeStep{row_base + exchange.phase.index() * row_stride, row, {}});
        },
        [&](const low::TileWork::Kernel& run) {
          ComputeStep step{kernel_symbol(run.kernel), shard_address(run.output), {}, {}, {}};
          // The shards of every operand are flattened in order into one address list.
          for (const low::KernelOperand& operand : run.inputs) {
            for (const low::LowShardId shard : operand.shards) {
              step.input_addresses.push_back(shard_address(shard));
            }
          }
          steps.emplace_back(std::move(step));
        },
        [&](const low::TileWork::Repeat& run) {
          // The body's steps are appended `count` times, and the recursive call unrolls any repeat
          // nested in it as well.
          for (std::uint32_t iteration = 0; iteration < run.count; ++iteration) {
            append_steps(run.body, steps);
          }
        },
    });
  }
}

SymbolTable sample_symbols() {
  // Every name `kernel_symbol` can return has an entry here, next to the named symbols.
  return SymbolTable{{std::string(complete_symbol), 0x50000},
                     {std::string(worker_barrier_symbol), 0x50004},
                     {std::string(sample_cycle_symbol), 0x50008},
                     {std::string(host_run_symbol), 0x5000C},
                     {std::string(repeat_call_symbol), 0x50010},
                     {"gemm", 0x51000},
                     {"gelu", 0x51100},
                     {"add", 0x51200},
                     {"flash_attention", 0x51300},
                     {"cast", 0x51400},
                     {"rearrange", 0x51500}};
}

HostProgram sample_host() {
  return HostProgram{{HostPhase{0x40000, false, std::nullopt}},
                     {HostPhase{0x41000, true, 0x42000}, HostPhase{0x41000, true, std::nullopt}},
                     {HostPhase{0x43000, true, 0x44000}}};
}

void print_bytes(const std::vector<std::uint8_t>& bytes) {
  constexpr std::string_view digits = "0123456789ABCDEF";
  constexpr std::size_t per_line = 32;
  // Every byte prints as two uppercase digits, high nibble first (0x5A gives "5A"), and every 32nd
  // byte, starting with the first, opens a new line indented by two spaces.
  for (std::size_t at = 0; at < bytes.size(); ++at) {
    std::cout << (at % per_line == 0 ? "\n  " : " ") << digits[bytes[at] >> 4U]
              << digits[bytes[at] & 0xFU];
  }
  std::cout << '\n';
}

}  // namespace

int main() {
  const auto graph = sample_graph();
  // A failure at any stage writes its error to standard error and returns 1, leaving standard
  // output with only the stages that completed.
  if (!graph) {
    std::cerr << "graph: " << graph.error() << '\n';
    return 1;
  }
  std::cout << *graph << "\n\n";

  const auto lowered = mid::lower(*graph, sample_config(*graph), mid::ToyCostModel{});
  if (!lowered) {
    std::cerr << "mid-level lowering: " << lowered.error() << '\n';
    return 1;
  }
  std::cout << *lowered << "\n\n";

  const auto program = low::lower_to_tiles(*lowered, low::LowLoweringConfig{tile_count});
  if (!program) {
    std::cerr << "tile lowering: " << program.error() << '\n';
    return 1;
  }
  std::cout << *program << "\n";

  CodegenOptions options;
  options.code_address = code_address;
  options.invocations = 2;
  options.initial_profile_address = 0x45000;
  options.final_profile_address = 0x45008;
  // Each tile's work list is turned into steps and emitted on its own, with the same symbols, host
  // program and options for every tile.
  for (const low::TileWorkList& list : program->tiles) {
    TileProgram steps{list.tile, {}};
    append_steps(list, steps.steps);
    const auto code = emit(steps, sample_symbols(), sample_host(), options);
    if (!code) {
      std::cerr << "emission of tile " << list.tile << ": " << code.error() << '\n';
      return 1;
    }
    // The disassembly is given the same base address that `emit` received in `options`.
    std::cout << "\ntile " << list.tile << " code:\n" << disassembly(*code, options.code_address);
    std::cout << "tile " << list.tile << " bytes:";
    print_bytes(code->bytes);
  }
}
