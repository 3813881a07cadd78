// The explanation of kernel choices: candidates, their prices, the winner and why.
#include "explain.hpp"

#include <gtest/gtest.h>

#include <sstream>
#include <string>

#include "compilation.hpp"
#include "fixtures.hpp"
#include "vorn/codegen/mid/layout.hpp"

namespace vorn::vornc {
namespace {

namespace graph = codegen::graph;
namespace mid = codegen::mid;

std::string explained(Compilation& compilation) {
  EXPECT_TRUE(lower_mid(compilation, false));
  std::ostringstream out;
  explain(out, compilation.graph, compilation.config, compilation.costs, *compilation.lowered);
  return out.str();
}

TEST(Explain, PricesEveryMatchingCandidateOfAnOperation) {
  // x [4, 8] arrives in F32, replicated over 4 tiles: converting to the F16 GELU's format
  // costs 28, to the F32 GELU's 32; both kernels cost 12.
  Compilation compilation{graph::ComputeGraph{}, mid::LoweringConfig(4), {}, {}, {}};
  const graph::ValueId x = *compilation.graph.host_input("x", {4, 8});
  (void)compilation.graph.set_outputs({*compilation.graph.gelu(x)});
  compilation.config =
      std::move(compilation.config)
          .with_input(
              x, {mid::Precision::F32{}, mid::Layout::row_major(mid::TensorTiling::replicated(4))});
  EXPECT_EQ(explained(compilation),
            "op0: [v1] = Gelu(v0)\n"
            "  input v0: [4, 8] F32 RowMajor Vorn21Standard {tiles 4 replicas 4 []}\n"
            "  candidate 2 Gelu (F16 -> F16): conversions [28], kernel 12, total 40  <- chosen, "
            "the cheapest\n"
            "  candidate 3 Gelu (F32 -> F32): conversions [32], kernel 12, total 44\n");
}

TEST(Explain, NamesTheTieThatTheEarlierCandidateWins) {
  // The residual Add reads one F16 and one F32 operand: either candidate converts one.
  Compilation compilation = testing::residual_gemm(2);
  const std::string text = explained(compilation);
  EXPECT_NE(text.find("op2: [v4] = Add(v3, v0)\n"), std::string::npos) << text;
  EXPECT_NE(
      text.find("  candidate 4 Add (F16, F16 -> F16): conversions [0, 96], kernel 16, total 112  "
                "<- chosen, "
                "the earlier of a tie with candidate 5\n"
                "  candidate 5 Add (F32, F32 -> F32): conversions [96, 0], kernel 16, total 112\n"),
      std::string::npos)
      << text;
}

TEST(Explain, ShowsRepeatBodiesWithTheOperandTypesBeforeConversion) {
  Compilation compilation = testing::weight_loop(2);
  const std::string text = explained(compilation);
  EXPECT_EQ(text.rfind("op2: [v7] = Repeat x2, body lowered once:\n"
                       "  op0: [v5] = Gemm(v3, v4)\n"
                       "    input v3: [16, 16] F16 RowMajor Vorn21Standard {tiles 2 replicas 1 "
                       "[FromEnd(2) x2 block 1 Reject]}\n",
                       0),
            0U)
      << text;
  // The GELU reads the product in the matrix unit's output format, before its rearrangement.
  EXPECT_NE(text.find("    input v5: [16, 16] F16 Amp(Output) Vorn21Interleaved"),
            std::string::npos)
      << text;
}

}  // namespace
}  // namespace vorn::vornc
