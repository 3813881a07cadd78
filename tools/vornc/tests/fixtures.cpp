// Small compilations built in C++ for the driver's tests.
#include "fixtures.hpp"

#include <vector>

#include "vorn/codegen/mid/layout.hpp"

namespace vorn::vornc::testing {
namespace {

namespace graph = codegen::graph;
namespace mid = codegen::mid;

// Pairs a precision with the by-rows layout over `tiles`, so each tile holds its own slice of
// rows.
mid::TensorFormat rows(mid::Precision precision, std::uint16_t tiles) {
  return {precision, mid::Layout::row_sharded(tiles)};
}

// Pairs a precision with a row-major layout replicated over `tiles`, so every tile holds the whole
// tensor.
mid::TensorFormat replicated(mid::Precision precision, std::uint16_t tiles) {
  return {precision, mid::Layout::row_major(mid::TensorTiling::replicated(tiles))};
}

}  // namespace

Compilation residual_gemm(std::uint16_t tiles) {
  // The config is sized for `tiles`; the other three members start empty and are filled only by
  // later lowering.
  Compilation compilation{graph::ComputeGraph{}, mid::LoweringConfig(tiles), {}, {}, {}};
  graph::ComputeGraph& g = compilation.graph;
  const graph::ValueId x = *g.host_input("x", {8, 32});
  const graph::ValueId w = *g.parameter("w", {32, 32});
  // x is read twice, by the GEMM and again by the residual Add, so its F32 format reaches the Add
  // beside the F16 value coming from the GELU.
  const graph::ValueId y = *g.add(*g.gelu(*g.gemm(x, w)), x);
  (void)g.set_outputs({y});
  // with_input is applied to the moved config and the result is reassigned; only the host input
  // and the parameter get formats.
  compilation.config = std::move(compilation.config)
                           .with_input(x, rows(mid::Precision::F32{}, tiles))
                           .with_input(w, replicated(mid::Precision::F16{}, tiles));
  return compilation;
}

Compilation weight_loop(std::uint16_t tiles) {
  Compilation compilation{graph::ComputeGraph{}, mid::LoweringConfig(tiles), {}, {}, {}};
  graph::ComputeGraph& g = compilation.graph;
  const graph::ValueId h = *g.host_input("h", {16, 16});
  const graph::ValueId w0 = *g.parameter("w0", {16, 16});
  const graph::ValueId w1 = *g.parameter("w1", {16, 16});
  // The two weights form the sequence that the repeat walks, one element per iteration.
  const graph::ValueSequenceId weights = *g.value_sequence("weights", {w0, w1});
  const std::vector<graph::ValueId> results =
      *g.repeat(2, {h}, {}, {weights},
                [](graph::RegionBuilder& body, const graph::RepeatArguments& arguments)
                    -> std::expected<std::vector<graph::ValueId>, graph::GraphError> {
                  // carried[0] is the running h and iterated[0] is this iteration's weight; the
                  // returned vector supplies the next h.
                  const auto product = body.gemm(arguments.carried[0], arguments.iterated[0]);
                  // A graph error from either step is passed out unchanged, so repeat itself fails
                  // and its result is not dereferenced.
                  if (!product) return std::unexpected(product.error());
                  const auto activated = body.gelu(*product);
                  if (!activated) return std::unexpected(activated.error());
                  return std::vector<graph::ValueId>{*activated};
                });
  (void)g.set_outputs(results);
  // w0 is F16 and w1 is F32, so the iterated weight arrives in a different precision on each
  // iteration.
  compilation.config = std::move(compilation.config)
                           .with_input(h, rows(mid::Precision::F16{}, tiles))
                           .with_input(w0, replicated(mid::Precision::F16{}, tiles))
                           .with_input(w1, replicated(mid::Precision::F32{}, tiles));
  return compilation;
}

}  // namespace vorn::vornc::testing
