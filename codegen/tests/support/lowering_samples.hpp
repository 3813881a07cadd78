// Hand-written compute graphs with their lowering configurations, for tests that check what
// the lowerings make of many kinds of programs.
#pragma once

#include <cstdint>
#include <expected>
#include <string>
#include <utility>
#include <vector>

#include "vorn/codegen/graph.hpp"
#include "vorn/codegen/mid.hpp"

namespace vorn::testing {

/// A named graph and the configuration to lower it with.
struct LoweringSample {
  std::string name;
  codegen::graph::ComputeGraph graph;
  codegen::mid::LoweringConfig config;
};

namespace samples {

using namespace codegen;
using Yields = std::expected<std::vector<graph::ValueId>, graph::GraphError>;

inline mid::TensorFormat f16(mid::Layout layout) {
  return mid::TensorFormat{mid::Precision::F16{}, std::move(layout)};
}
inline mid::TensorFormat f32(mid::Layout layout) {
  return mid::TensorFormat{mid::Precision::F32{}, std::move(layout)};
}
inline mid::Layout replicated(std::uint16_t tiles) {
  return mid::Layout::row_major(mid::TensorTiling::replicated(tiles));
}
inline mid::Layout interleaved_rows(std::uint16_t tiles) {
  mid::Layout layout = mid::Layout::row_sharded(tiles);
  layout.memory_class = mid::MemoryClass::Vorn21Interleaved;
  return layout;
}

// A product of a cast and rearranged left operand with a right operand whose inner and
// column axes need padding, then a GELU of it.
inline LoweringSample padded_product(std::uint16_t tiles) {
  LoweringSample s{"padded product", {}, mid::LoweringConfig(tiles)};
  const graph::ValueId x = s.graph.host_input("x", {3U * tiles + 1, 20}).value();
  const graph::ValueId w = s.graph.parameter("w", {20, 33}).value();
  const graph::ValueId product = s.graph.gemm(x, w).value();
  const graph::ValueId activated = s.graph.gelu(product).value();
  (void)s.graph.set_outputs({activated, product}).value();
  s.config = s.config.with_input(x, f32(replicated(tiles)))
                 .with_input(w, f16(mid::Layout::row_sharded(tiles)));
  return s;
}

// A batched product whose right operand's batch broadcasts, in matrix-product layouts.
inline LoweringSample batched_product(std::uint16_t tiles) {
  LoweringSample s{"batched product", {}, mid::LoweringConfig(tiles)};
  const graph::ValueId a = s.graph.host_input("a", {2, 3, 5, 7}).value();
  const graph::ValueId b = s.graph.parameter("b", {3, 7, 9}).value();
  (void)s.graph.set_outputs({s.graph.gemm(a, b).value()}).value();
  s.config = s.config.with_input(a, f16(mid::Layout::amp_left(16, tiles)))
                 .with_input(b, f32(mid::Layout::amp_right(8, tiles)));
  return s;
}

// GELU and sums over row-sharded values in two precisions and memory classes, one operand
// read twice and one broadcast from a single row.
inline LoweringSample activations_and_sums(std::uint16_t tiles) {
  LoweringSample s{"activations and sums", {}, mid::LoweringConfig(tiles)};
  const graph::ValueId a = s.graph.host_input("a", {4U * tiles, 10}).value();
  const graph::ValueId r = s.graph.host_input("r", {4U * tiles, 10}).value();
  const graph::ValueId bias = s.graph.parameter("bias", {1, 10}).value();
  const graph::ValueId activated = s.graph.gelu(a).value();
  const graph::ValueId sum = s.graph.add(activated, r).value();
  const graph::ValueId doubled = s.graph.add(sum, sum).value();
  const graph::ValueId biased = s.graph.add(doubled, bias).value();
  (void)s.graph.set_outputs({biased, activated}).value();
  s.config = s.config.with_input(a, f16(mid::Layout::row_sharded(tiles)))
                 .with_input(r, f32(interleaved_rows(tiles)))
                 .with_input(bias, f16(replicated(tiles)));
  return s;
}

// Attention over head-sharded, replicated and row-sharded operands with broadcast batches.
inline LoweringSample attention(std::uint16_t tiles) {
  LoweringSample s{"attention", {}, mid::LoweringConfig(tiles)};
  const graph::ValueId q = s.graph.host_input("q", {3, 6, 8}).value();
  const graph::ValueId k = s.graph.host_input("k", {1, 5, 8}).value();
  const graph::ValueId v = s.graph.host_input("v", {3, 5, 4}).value();
  const graph::ValueId attended = s.graph.flash_attention(q, k, v).value();
  (void)s.graph.set_outputs({s.graph.gelu(attended).value()}).value();
  s.config = s.config.with_input(q, f16(mid::Layout::head_sharded(tiles)))
                 .with_input(k, f32(replicated(tiles)))
                 .with_input(v, f16(mid::Layout::row_sharded(tiles)));
  return s;
}

// A product in an 8-bit precision through a configured candidate, with the defaults.
inline LoweringSample eight_bit_product(std::uint16_t tiles) {
  LoweringSample s{"eight-bit product", {}, mid::LoweringConfig(tiles)};
  const graph::ValueId x = s.graph.host_input("x", {2U * tiles, 24}).value();
  const graph::ValueId w = s.graph.parameter("w", {24, 40}).value();
  (void)s.graph.set_outputs({s.graph.gemm(x, w).value()}).value();
  s.config = s.config.with_input(x, f16(mid::Layout::row_sharded(tiles)))
                 .with_input(w, mid::TensorFormat{mid::Precision::F8F143{-3}, replicated(tiles)});
  s.config.kernel_candidates = {mid::amp_gemm_candidate(mid::Precision::F8F143{-3}, 32, 8, tiles)};
  return s;
}

// A repeat carrying a sum over a sequence of parameters in mixed formats, with an
// invariant bias, followed by a use of its result.
inline LoweringSample repeat_over_sequence(std::uint16_t tiles) {
  LoweringSample s{"repeat over a sequence", {}, mid::LoweringConfig(tiles)};
  const graph::TensorShape shape{2U * tiles + 1, 16};
  const graph::ValueId carried = s.graph.host_input("carried", shape).value();
  const graph::ValueId bias = s.graph.parameter("bias", shape).value();
  s.config = s.config.with_input(carried, f16(mid::Layout::row_sharded(tiles)))
                 .with_input(bias, f32(replicated(tiles)));
  std::vector<graph::ValueId> parameters;
  for (std::uint32_t i = 0; i < 3; ++i) {
    parameters.push_back(s.graph.parameter("p" + std::to_string(i), shape).value());
    s.config = s.config.with_input(
        parameters.back(), i == 1 ? f32(replicated(tiles)) : f16(mid::Layout::row_sharded(tiles)));
  }
  const graph::ValueSequenceId sequence = s.graph.value_sequence("ps", parameters).value();
  const std::vector<graph::ValueId> results =
      s.graph
          .repeat(3, {carried}, {bias}, {sequence},
                  [](graph::RegionBuilder& body, const graph::RepeatArguments& args) -> Yields {
                    const auto sum = body.add(args.carried[0], args.iterated[0]);
                    if (!sum) return std::unexpected(sum.error());
                    const auto biased = body.add(*sum, args.invariants[0]);
                    if (!biased) return std::unexpected(biased.error());
                    return std::vector<graph::ValueId>{*biased};
                  })
          .value();
  (void)s.graph.set_outputs({s.graph.gelu(results[0]).value()}).value();
  return s;
}

// A repeat whose body's product leaves in another format, so its yield is converted back.
inline LoweringSample repeat_of_products(std::uint16_t tiles) {
  LoweringSample s{"repeat of products", {}, mid::LoweringConfig(tiles)};
  const graph::ValueId state = s.graph.host_input("state", {8, 8}).value();
  const graph::ValueId p = s.graph.parameter("p", {8, 8}).value();
  const graph::ValueId q = s.graph.parameter("q", {8, 8}).value();
  const graph::ValueSequenceId weights = s.graph.value_sequence("weights", {p, q}).value();
  const std::vector<graph::ValueId> results =
      s.graph
          .repeat(2, {state}, {}, {weights},
                  [](graph::RegionBuilder& body, const graph::RepeatArguments& args) -> Yields {
                    const auto product = body.gemm(args.carried[0], args.iterated[0]);
                    if (!product) return std::unexpected(product.error());
                    return std::vector<graph::ValueId>{*product};
                  })
          .value();
  (void)s.graph.set_outputs(results).value();
  s.config = s.config.with_input(state, f32(mid::Layout::row_sharded(tiles)))
                 .with_input(p, f16(mid::Layout::row_sharded(tiles)))
                 .with_input(q, f32(replicated(tiles)));
  return s;
}

// A repeat over a sequence whose body runs a repeat of its own (made by hand: the region
// builder offers none), which reads the iterated argument as an invariant.
inline LoweringSample nested_repeats(std::uint16_t tiles) {
  LoweringSample s{"nested repeats", {}, mid::LoweringConfig(tiles)};
  const graph::TensorShape shape{4U * tiles, 8};
  const graph::ValueId x = s.graph.host_input("x", shape).value();
  const graph::ValueId p = s.graph.parameter("p", shape).value();
  const graph::ValueId q = s.graph.parameter("q", shape).value();
  const graph::ValueSequenceId sequence = s.graph.value_sequence("pq", {p, q}).value();
  const graph::ValueId a{100}, b{101}, sum{102}, activated{103};
  const graph::Region inner{
      {a, b},
      {graph::Operation{graph::OperationId{100}, {a, b}, {sum}, graph::OperationKind::Add{}},
       graph::Operation{graph::OperationId{101}, {sum}, {activated}, graph::OperationKind::Gelu{}}},
      {activated},
      {{a, shape}, {b, shape}, {sum, shape}, {activated, shape}}};
  const std::vector<graph::ValueId> results =
      s.graph
          .repeat(2, {x}, {}, {sequence},
                  [&](graph::RegionBuilder& body, const graph::RepeatArguments& args) -> Yields {
                    return body.operation(graph::Repeat{3, 1, 1, {}, inner},
                                          {args.carried[0], args.iterated[0]}, {shape});
                  })
          .value();
  (void)s.graph.set_outputs(results).value();
  s.config = s.config.with_input(x, f16(mid::Layout::row_sharded(tiles)))
                 .with_input(p, f16(mid::Layout::row_sharded(tiles)))
                 .with_input(q, f32(mid::Layout::row_sharded(tiles)));
  return s;
}

}  // namespace samples

/// Every sample, configured for `tiles` tiles.
inline std::vector<LoweringSample> lowering_samples(std::uint16_t tiles) {
  std::vector<LoweringSample> all;
  for (auto* make :
       {samples::padded_product, samples::batched_product, samples::activations_and_sums,
        samples::attention, samples::eight_bit_product, samples::repeat_over_sequence,
        samples::repeat_of_products, samples::nested_repeats}) {
    all.push_back(make(tiles));
  }
  return all;
}

}  // namespace vorn::testing
