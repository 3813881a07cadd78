// Plan prices and the choice of the cheapest plan, on the GELU configurations.
#include "vorn/codegen/mid/plan_cost.hpp"

#include <gtest/gtest.h>

#include <optional>
#include <vector>

#include "vorn/codegen/graph.hpp"
#include "vorn/codegen/mid/toy_cost_model.hpp"
#include "vorn/support/print.hpp"

namespace vorn::codegen::mid {
namespace {

const Precision f16 = Precision::F16{};
const Precision f32 = Precision::F32{};

// A PlanCost holds one conversion cost per operand, the kernel cost and their total. From F32 rows
// the F32 plan needs no conversion and wins, 12 against 24, and F16 input mirrors this. From
// replicated F32, the F16 plan's 28 of conversions, a cast of 12 and a rearrangement of 16, beat
// the F32 plan's 32: 40 against 44.
TEST(PlanCost, PricesEveryGeluPlanTheWayLowerChoosesIt) {
  graph::ComputeGraph graph;
  const graph::ValueId x = *graph.host_input("x", {4, 8});
  (void)*graph.gelu(x);
  const LoweringConfig config(4);
  struct Case {
    TensorFormat input;
    std::vector<PlanCost> expected;  // F16 plan, F32 plan
    std::size_t chosen;
  };
  const Case cases[] = {
      {{f32, Layout::row_sharded(4)}, {{{12}, 12, 24}, {{0}, 12, 12}}, 1},
      {{f16, Layout::row_sharded(4)}, {{{0}, 12, 12}, {{12}, 12, 24}}, 0},
      {{f32, Layout::row_major(TensorTiling::replicated(4))}, {{{28}, 12, 40}, {{32}, 12, 44}}, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(support::to_text(c.input));
    const std::vector<TensorType> inputs{TensorType({4, 8}, c.input)};
    const std::vector<Plan> found = plans(graph.operations()[0], inputs, {4, 8}, config);
    ASSERT_EQ(found.size(), 2U);
    std::vector<PlanCost> priced;
    for (const Plan& plan : found)
      priced.push_back(plan_cost(plan, inputs, {4, 8}, ToyCostModel{}));
    EXPECT_EQ(priced, c.expected);
    EXPECT_EQ(cheapest_plan(priced), c.chosen);
  }
}

// The lowest cost wins and a tie goes to the earlier plan, index 1 here; an empty list gives no
// choice.
TEST(PlanCost, CheapestPlanTakesTheEarlierOfATieAndNothingFromNoPlans) {
  const std::vector<PlanCost> tie{{{}, 9, 9}, {{}, 5, 5}, {{}, 5, 5}};
  EXPECT_EQ(cheapest_plan(tie), 1U);
  EXPECT_EQ(cheapest_plan(std::vector<PlanCost>{}), std::nullopt);
}

TEST(PlanCost, Renders) {
  // Conversion costs print as a list with one entry per operand.
  EXPECT_EQ(support::to_text(PlanCost{{12, 0}, 12, 24}),
            "conversions [12, 0], kernel 12, total 24");
}

}  // namespace
}  // namespace vorn::codegen::mid
