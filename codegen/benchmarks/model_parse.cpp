// Time of reading and writing model texts as they grow: both should be linear in the size.
#include <benchmark/benchmark.h>

#include <cstdint>
#include <string>
#include <vector>

#include "vorn/codegen/graph.hpp"
#include "vorn/codegen/mid.hpp"
#include "vorn/codegen/model.hpp"

namespace {

using namespace vorn::codegen;

// A model of at least `operations` operations, repeat bodies included: a chain cycling
// through a product, a GELU, a sum with a bias, attention and an operation with explicit
// shapes, with a repeat of eight body operations over a sequence of weights every 100.
model::Model generated(std::int64_t operations) {
  model::Model model;
  // Four tiles. The row sharding, replication and amp_right layouts below all assume the same
  // four.
  model.config = mid::LoweringConfig(4);
  graph::ComputeGraph& graph = model.graph;
  const graph::ValueId x = *graph.host_input("x", {64, 64});
  const graph::ValueId bias = *graph.parameter("bias", {64});
  std::vector<graph::ValueId> weights;
  for (int i = 0; i < 4; ++i) {
    // Four weights, w0 to w3. They feed the plain products and also make up the layers sequence
    // that the repeat iterates over.
    weights.push_back(*graph.parameter("w" + std::to_string(i), {64, 64}));
  }
  const graph::ValueSequenceId layers = *graph.value_sequence("layers", weights);
  const mid::TensorFormat rows{mid::Precision::F16{}, mid::Layout::row_sharded(4)};
  // Each with_input takes the moved-from config and returns it with one more input format.
  model.config = std::move(model.config).with_input(x, rows).with_input(bias, {
      mid::Precision::F32{}, mid::Layout::row_major(mid::TensorTiling::replicated(4))});
  for (const graph::ValueId w : weights) {
    // Every weight gets the same F8F143 precision and amp_right layout.
    model.config = std::move(model.config).with_input(w, {mid::Precision::F8F143{-2},
                                                          mid::Layout::amp_right(16, 4)});
  }

  graph::ValueId current = x;
  std::int64_t made = 0;
  while (made < operations) {
    // Every hundredth slot (made 99, 199, …) becomes a repeat, and the count then jumps by 9: the
    // repeat plus its eight body operations. For example, made 99 becomes 108.
    if (made % 100 == 99) {
      // The repeat carries current, keeps bias invariant, iterates over layers and runs 4 times.
      // Its first result continues the chain.
      current = graph.repeat(4, {current}, {bias}, {layers},
                             [](graph::RegionBuilder& body, const graph::RepeatArguments& args)
                                 -> std::expected<std::vector<graph::ValueId>, graph::GraphError> {
                               graph::ValueId value = args.carried[0];
                               // Each body pass applies four product-and-bias-sum pairs to the
                               // carried value and returns the result as the new carried value.
                               for (int i = 0; i < 4; ++i) {
                                 value = *body.gemm(value, args.iterated[0]);
                                 value = *body.add(value, args.invariants[0]);
                               }
                               return std::vector<graph::ValueId>{value};
                             })
                    ->front();
      made += 9;
      continue;
    }
    // The kind follows made modulo 5, so the cycle shifts after each repeat. For example, made 108
    // resumes at attention (108 % 5 = 3).
    switch (made % 5) {
      case 0:
        // made / 5 % 4 picks the weight, changing every five slots: made 0 uses w0, made 5 uses w1
        // and made 20 uses w0 again.
        current = *graph.gemm(current, weights[static_cast<std::size_t>(made / 5 % 4)]);
        break;
      case 1:
        current = *graph.gelu(current);
        break;
      case 2:
        current = *graph.add(current, bias);
        break;
      case 3:
        // Passes current as all three operands.
        current = *graph.flash_attention(current, current, current);
        break;
      default:
        // Built through the generic operation call with explicit shapes [64, 64] and [64]. Its
        // first result continues the chain.
        current = graph.operation(graph::OperationKind::Add{}, {current, x},
                                  {graph::TensorShape{64, 64}, graph::TensorShape{64}})
                      ->front();
        break;
    }
    ++made;
  }
  (void)graph.set_outputs({current});
  return model;
}

void parse_model(benchmark::State& state) {
  // The text is printed once, outside the timed loop, so only parsing is measured.
  const std::string text = model::print_model(generated(state.range(0)));
  for (auto _ : state) {
    auto parsed = model::parse_model(text);
    // A parse failure marks the run as errored, with the parser's own message.
    if (!parsed) state.SkipWithError(model::to_string(parsed.error()).c_str());
    benchmark::DoNotOptimize(parsed);
  }
  // Throughput is iterations times text length. The bytes counter keeps the input size visible
  // next to the operation count.
  state.SetBytesProcessed(state.iterations() * static_cast<std::int64_t>(text.size()));
  state.counters["bytes"] = static_cast<double>(text.size());
  // Complexity is fitted against the operation count, not the byte count.
  state.SetComplexityN(state.range(0));
}
// Sizes 1024, 4096, 16384, 65536 and 262144, plus 100000.
BENCHMARK(parse_model)
    ->RangeMultiplier(4)
    ->Range(1 << 10, 1 << 18)
    ->Arg(100000)
    ->Unit(benchmark::kMillisecond)
    ->Complexity(benchmark::oN);

void print_model(benchmark::State& state) {
  const model::Model model = generated(state.range(0));
  std::size_t bytes = 0;
  for (auto _ : state) {
    std::string text = model::print_model(model);
    // Keeps the size of the last text printed, which the throughput below uses.
    bytes = text.size();
    benchmark::DoNotOptimize(text);
  }
  state.SetBytesProcessed(state.iterations() * static_cast<std::int64_t>(bytes));
  state.SetComplexityN(state.range(0));
}
BENCHMARK(print_model)
    ->RangeMultiplier(4)
    ->Range(1 << 10, 1 << 18)
    ->Arg(100000)
    ->Unit(benchmark::kMillisecond)
    ->Complexity(benchmark::oN);

}  // namespace

BENCHMARK_MAIN();
