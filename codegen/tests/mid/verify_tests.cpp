// mid::verify: accepts what the lowering produces, rejects single faults with their message,
// and stops at the nesting limit.
#include "vorn/codegen/mid/verify.hpp"

#include <gtest/gtest.h>

#include <functional>
#include <limits>
#include <string>
#include <vector>

#include "support/expected_matchers.hpp"
#include "support/lowering_samples.hpp"
#include "vorn/codegen/graph.hpp"
#include "vorn/codegen/mid.hpp"

namespace vorn::codegen::mid {
namespace {

using testing::HasValue;
using K = MidOperationKind;

// Checks mid::verify in three ways. Every shared lowering sample, lowered over one to eight tiles
// under two cost models, must pass. Two hand-lowered bases must each pass, then fail with one
// exact message once a single field is edited. Repeats nested exactly graph::max_repeat_nesting
// deep must pass, while one level more must fail. The case table depends on the value, operation
// and region numbering described above converted_gelu and repeat_of_products, so a change to that
// numbering changes which ids the mutations reach. toy is the cost model the hand-built bases are
// lowered with.
const ToyCostModel toy;

// Every cost is half the 64-bit range, so that sums and repeat products saturate.
class HalfMaximumCost final : public CostModel {
 public:
  // max / 2 + 1 is 2^63, so two of these costs add up to 2^64, one past the range, and a repeat of
  // count 2 or more multiplied by one also passes it. Lowering with this model therefore reaches
  // the top of the range, and verify must still accept the totals the lowering records.
  static constexpr std::uint64_t half = std::numeric_limits<std::uint64_t>::max() / 2 + 1;
  // All three overrides ignore their arguments, so every kernel, cast and rearrangement costs the
  // same amount regardless of shape, precision or layout.
  std::uint64_t kernel_cost(const MidKernel&, std::span<const TensorType>,
                            const TensorType&) const override {
    return half;
  }
  std::uint64_t cast_cost(const graph::TensorShape&, const Precision&,
                          const Precision&) const override {
    return half;
  }
  std::uint64_t rearrange_cost(const graph::TensorShape&, const Precision&, const Layout&,
                               const Layout&) const override {
    return half;
  }
};
const HalfMaximumCost half_maximum;

// Each sample set is rebuilt for its tile count, so the same sample names are checked against
// tilings from 1 to 8.
TEST(MidVerify, AcceptsEverySampleLoweredOverOneToEightTiles) {
  for (std::uint16_t tiles = 1; tiles <= 8; ++tiles) {
    for (const vorn::testing::LoweringSample& sample : vorn::testing::lowering_samples(tiles)) {
      SCOPED_TRACE(sample.name + " over " + std::to_string(tiles) + " tiles");
      // Each sample is lowered twice, once with toy's ordinary costs and once with saturating
      // ones, so verify's cost-sum and cost-product checks see both cases.
      for (const CostModel* costs : std::initializer_list<const CostModel*>{&toy, &half_maximum}) {
        const auto lowered = lower(sample.graph, sample.config, *costs);
        // A failed lowering ends the whole test, because ASSERT returns from the test body.
        // Streaming *lowered into the EXPECT prints the graph that verify rejected.
        ASSERT_TRUE(HasValue(lowered));
        EXPECT_TRUE(HasValue(verify(*lowered))) << *lowered;
      }
    }
  }
}

// No inputs, no values, no operations, no outputs and cost 0: verify must not require at least one
// operation or output, and a total of 0 is the sum of no operations.
TEST(MidVerify, AcceptsTheEmptyGraph) {
  EXPECT_TRUE(HasValue(verify(MidGraph{{}, {}, {}, {}, 0})));
}

// x: [4, 8] F32 replicated over 4 tiles; gelu(x) as the F16 kernel, so the lowering casts
// (op 0: %0 -> %1), rearranges (op 1: %1 -> %2) and runs the kernel (op 2: %2 -> %3).
MidGraph converted_gelu() {
  graph::ComputeGraph graph;
  const graph::ValueId x = graph.host_input("x", {4, 8}).value();
  (void)graph.set_outputs({graph.gelu(x).value()}).value();
  // Declaring x as F32 replicated, while the gelu kernel is chosen in F16 with a sharded layout,
  // is what forces both the cast and the rearrangement, giving the four values %0 to %3.
  const TensorFormat format{Precision::F32{}, Layout::row_major(TensorTiling::replicated(4))};
  return lower(graph, LoweringConfig(4).with_input(x, format), toy).value();
}

// The repeat of products over two tiles: top-level ops 0 and 1 convert the sequence entry
// q (%2) to p's format (%4), op 2 is the repeat carrying %0 into %5 and iterating [%1, %4]
// into %6; its body converts both operands, multiplies (%10) and converts the product back
// (%11, then the yield %12); the result %13 is the output.
MidGraph repeat_of_products() {
  // Two tiles, as opposed to the four tiles of converted_gelu, which is why the layout strings for
  // this base are rows2 and amp_output2.
  const vorn::testing::LoweringSample sample = vorn::testing::samples::repeat_of_products(2);
  return lower(sample.graph, sample.config, toy).value();
}

// Returns a mutable reference so cases can edit a repeat's body in place. The operation at that
// position must be a MidRepeat, as operation 2 is in repeat_of_products, since get_if's result is
// dereferenced unchecked.
MidRepeat& repeat_in(MidGraph& graph, std::size_t operation) {
  return *graph.operations.at(operation).kind.get_if<MidRepeat>();
}

TEST(MidVerify, RejectsSingleFaultsWithTheirMessage) {
  // The layouts as verify renders them inside messages: rows is the layout the F16 kernel requires
  // over 4 tiles, and replicated is x's layout. rows2 and amp_output2 are the corresponding
  // layouts over 2 tiles.
  const std::string rows =
      "RowMajor Vorn21Standard {tiles 4 replicas 1 [FromEnd(2) x4 block 1 Reject]}";
  const std::string replicated = "RowMajor Vorn21Standard {tiles 4 replicas 4 []}";
  const std::string rows2 =
      "RowMajor Vorn21Standard {tiles 2 replicas 1 [FromEnd(2) x2 block 1 Reject]}";
  const std::string amp_output2 =
      "Amp(Output) Vorn21Interleaved {tiles 2 replicas 1 [FromEnd(2) x2 block 1 Reject, "
      "FromEnd(1) x1 block 16 Zero]}";
  // base builds a fresh, valid graph for each case, mutate plants exactly one fault in it, and
  // message is the full to_string text expected for that fault.
  struct Case {
    std::string name;
    std::function<MidGraph()> base;
    std::function<void(MidGraph&)> mutate;
    std::string message;
  };
  const Case cases[] = {
      {"a value whose id is not its position", converted_gelu,
       [](MidGraph& g) { g.values[1].id = MidValueId{2}; }, "value at position 1: has id %2"},
      {"a rearrangement that changes the precision", converted_gelu,
       [](MidGraph& g) { g.values[2].tensor_type.format.precision = Precision::F32{}; },
       "operation 1: result %2 has precision F32, input %1 has F16: a rearrangement keeps the "
       "precision"},
      {"a kernel input in another format than its requirement", converted_gelu,
       [](MidGraph& g) {
         // Editing the recorded requirement instead of the value leaves the value's F16 correct,
         // so verify must report the mismatch from the requirement's side.
         g.operations[2].kernel_requirements->inputs[0].format.precision = Precision::F32{};
       },
       "operation 2: input 0 %2 has format F16 " + rows + ", its requirement is F32 " + rows},
      {"a kernel reading a value in the wrong format", converted_gelu,
       [](MidGraph& g) { g.operations[2].inputs[0] = MidValueId{1}; },
       "operation 2: input 0 %1 has format F16 " + replicated + ", its requirement is F16 " + rows},
      {"a kernel result in another format than its requirement", converted_gelu,
       [](MidGraph& g) { g.values[3].tensor_type.format.layout = Layout::amp_output(4); },
       "operation 2: result %3 has format F16 Amp(Output) Vorn21Interleaved {tiles 4 replicas 1 "
       "[FromEnd(2) x4 block 1 Reject, FromEnd(1) x1 block 16 Zero]}, its requirement is F16 " +
           rows},
      {"a kernel without requirements", converted_gelu,
       [](MidGraph& g) { g.operations[2].kernel_requirements.reset(); },
       "operation 2: a kernel operation records no kernel requirements"},
      {"an input read before it is defined", converted_gelu,
       [](MidGraph& g) { g.operations[1].inputs[0] = MidValueId{3}; },
       "operation 1: input 0 %3 is not defined before this use"},
      {"an input that does not exist", converted_gelu,
       [](MidGraph& g) { g.operations[2].inputs[0] = MidValueId{9}; },
       "operation 2: input 0 %9 does not exist"},
      {"a result defined twice", converted_gelu,
       [](MidGraph& g) { g.operations[1].results[0] = MidValueId{1}; },
       "operation 1: result 0 %1 is defined twice"},
      {"a cast that changes the layout", converted_gelu,
       [](MidGraph& g) { g.values[1].tensor_type.format.layout = Layout::row_sharded(4); },
       "operation 0: result %1 has layout " + rows + ", input %0 has " + replicated +
           ": a cast keeps the layout"},
      {"a cast from another precision than its input's", converted_gelu,
       [](MidGraph& g) {
         // The cast's declared source is changed while input %0 stays F32, so the reported fault
         // is the input-side mismatch and not the cast's target precision.
         g.operations[0].kind = K::CastPrecision{Precision::F8F143{2}, Precision::F16{}};
       },
       "operation 0: input %0 has precision F32, the cast is from F8F143(2)"},
      {"a rearrangement that changes the origin", converted_gelu,
       [](MidGraph& g) { g.values[2].origin = graph::ValueId{5}; },
       "operation 1: result %2 has origin v5, input %1 has v0"},
      {"a graph cost that is not the sum of its operations", converted_gelu,
       [](MidGraph& g) { g.estimated_cost += 1; },
       "graph: estimated cost 41 is not the sum 40 of the top-level operations"},
      {"an output defined inside a body", repeat_of_products,
       [](MidGraph& g) { g.outputs[0] = repeat_in(g, 2).body.yields[0]; },
       "graph: output 0 %12 is defined in another region"},
      {"a yield left in the product's format", repeat_of_products,
       [](MidGraph& g) {
         MidRegion& body = repeat_in(g, 2).body;
         body.yields[0] = MidValueId{10};
       },
       "operation 2: yield 0 %10 has type [8, 8] F16 " + amp_output2 +
           ", input 0 %0 has [8, 8] F32 " + rows2},
      {"a body reading a value of the enclosing region", repeat_of_products,
       [](MidGraph& g) { repeat_in(g, 2).body.operations[0].inputs[0] = MidValueId{0}; },
       "operation 2.0: input 0 %0 is defined in another region"},
      {"a sequence entry in another type than the first", repeat_of_products,
       [](MidGraph& g) { repeat_in(g, 2).iterated_inputs[0][1] = MidValueId{2}; },
       "operation 2: iterated list 0 entry 1 %2 has type [8, 8] F32 RowMajor Vorn21Standard "
       "{tiles 2 replicas 2 []}, entry 0 %1 has [8, 8] F16 " +
           rows2},
      {"a sequence shorter than the count", repeat_of_products,
       [](MidGraph& g) { repeat_in(g, 2).iterated_inputs[0].pop_back(); },
       "operation 2: iterated list 0 holds 1 values for 2 iterations"},
      {"a body whose cost is not the sum of its operations", repeat_of_products,
       [](MidGraph& g) { repeat_in(g, 2).body.estimated_cost = 0; },
       "operation 2: body estimated cost 0 is not the sum 400 of its operations"},
      {"a repeat whose cost is not its body's times the count", repeat_of_products,
       [](MidGraph& g) { g.operations[2].estimated_cost = 99; },
       "operation 2: estimated cost 99 is not the body cost 400 times the count 2, 800"},
  };
  // Each case rebuilds its base, because mutations edit the graph in place and must not carry into
  // the next case.
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    MidGraph graph = c.base();
    // Checking the untouched base first shows that the later rejection comes from the mutation
    // alone. For the cost case, the base's total is 40, so adding 1 gives the 41 in the message.
    // For the repeat case, the body cost is 400 and the count is 2, so 800 is expected while 99 is
    // recorded.
    ASSERT_TRUE(HasValue(verify(graph)));
    c.mutate(graph);
    const auto verdict = verify(graph);
    ASSERT_FALSE(verdict.has_value());
    // The whole rendered text is compared, so any change to verify's wording or to how values and
    // layouts print changes these expectations.
    EXPECT_EQ(to_string(verdict.error()), c.message);
  }
}

// `depth` repeats nested in one another, each carrying the value it receives; the innermost
// body yields its argument. Value 0 is the input, 2k - 1 the argument and 2k the result of
// the repeat at depth k.
MidGraph nested(std::uint32_t depth) {
  // Every value has the same type and costs are all 0, so the only thing that can fail is the
  // nesting depth.
  const TensorType type({4, 4}, Precision::F16{}, Layout::row_sharded(1));
  MidGraph graph{{{"x", graph::GraphInputKind::Host, MidValueId{0}}}, {}, {}, {}, 0};
  // Values 0 to 2·depth are created with matching graph origins. For depth 2 that gives %0 to %4.
  for (std::uint32_t id = 0; id <= 2 * depth; ++id) {
    graph.values.push_back(MidValue{MidValueId{id}, type, graph::ValueId{id}});
  }
  // argument(0) is the graph input %0. Otherwise the argument of the repeat at depth k is 2k - 1.
  // For example, argument(2) is %3.
  const auto argument = [](std::uint32_t k) { return MidValueId{k == 0 ? 0 : 2 * k - 1}; };
  // The innermost body takes its argument and yields it unchanged, so its carried value passes
  // straight through.
  MidRegion body{{argument(depth)}, {}, {argument(depth)}, 0};
  // The repeats are built from the inside out: each one wraps the body built so far and becomes
  // the only operation of a new body. For depth 2, k = 2 gives a repeat reading %1 into %4, and k
  // = 1 gives one reading %0 into %2. The loop ends when --k reaches 0, and for depth 0 it does
  // not run.
  for (std::uint32_t k = depth; k >= 1; --k) {
    // Count 1 with one carried input, no kernel requirements and cost 0, so the body cost 0 times
    // count 1 matches the repeat's cost at every level.
    MidOperation loop{graph::OperationId{k}, {argument(k - 1)},
                      {MidValueId{2 * k}},   MidRepeat{1, 1, 0, {}, std::move(body)},
                      std::nullopt,          0};
    body = MidRegion{{argument(k - 1)}, {}, {MidValueId{2 * k}}, 0};
    body.operations.push_back(std::move(loop));
  }
  // Only the outermost wrapper's operations are kept, so the top level holds the single repeat
  // whose result %2 is the output. The wrapper's own argument list is discarded.
  graph.operations = std::move(body.operations);
  graph.outputs = {MidValueId{2}};
  return graph;
}

TEST(MidVerify, RejectsRepeatsNestedBeyondTheLimitInsteadOfDescending) {
  // The message below implies that this limit is 256. Nesting exactly that deep must pass, so the
  // depth check is "more than", not "at least".
  constexpr std::uint32_t limit = graph::max_repeat_nesting;
  EXPECT_TRUE(HasValue(verify(nested(limit))));
  const auto verdict = verify(nested(limit + 1));
  ASSERT_FALSE(verdict.has_value());
  // The error path holds limit + 1 zeros because each nested repeat is operation 0 of its region.
  // verify reports the first repeat that is too deep without descending into it.
  EXPECT_EQ(verdict.error(),
            VerifyError(VerifyError::Operation{std::vector<std::size_t>(limit + 1, 0),
                                               "repeat nested 257 deep, more than the limit of "
                                               "256"}));
}

}  // namespace
}  // namespace vorn::codegen::mid
