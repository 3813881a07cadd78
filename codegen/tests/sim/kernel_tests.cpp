// What each operation computes: broadcasting, products, GELU, attention, precisions, repeats.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <limits>
#include <string>
#include <vector>

#include "support/expected_matchers.hpp"
#include "tests/sim/hand_graphs.hpp"
#include "vorn/codegen/graph.hpp"
#include "vorn/codegen/low.hpp"
#include "vorn/codegen/sim.hpp"

namespace vorn::codegen::sim {
namespace {

using graph::ComputeGraph;
using graph::TensorShape;
using graph::ValueId;
using hand::tensor;
using mid::Precision;
using vorn::testing::HasValue;

// Quiet NaN placed in single input elements to follow which outputs it reaches.
constexpr float nan = std::numeric_limits<float>::quiet_NaN();

// Evaluates a graph of the given inputs whose single output `build` makes.
template <class Build>
std::vector<float> run(const std::vector<Tensor>& inputs, Build build) {
  // Each tensor in `inputs` becomes one host input, in order, so `build` finds the input of
  // `inputs[i]` at `values[i]`; every input gets the same name "x".
  ComputeGraph graph;
  std::vector<ValueId> values;
  for (const Tensor& input : inputs) values.push_back(*graph.host_input("x", input.shape));
  const auto output = build(graph, values);
  // These are EXPECT rather than ASSERT because a helper returning a value cannot use ASSERT; on
  // failure the empty vector returned below makes the caller's comparison fail.
  EXPECT_TRUE(HasValue(output));
  EXPECT_TRUE(HasValue(graph.set_outputs({*output})));
  const auto result = evaluate(graph, inputs);
  EXPECT_TRUE(HasValue(result));
  // Only the first output's data is returned, since the graph has exactly one output.
  return result.has_value() ? result->front().data : std::vector<float>{};
}

TEST(Semantics, AddBroadcasts) {
  struct Case {
    std::string name;
    Tensor left, right;
    std::vector<float> expected;
  };
  // Shapes are aligned from the last axis. In the third case [2,1,2] + [3,1] gives [2,3,2],
  // element (b,i,j) being left[b,0,j] + right[i,0]: batch 0 row {1,2} yields 11,12 / 21,22 /
  // 31,32.
  const Case cases[] = {
      {"a row against a matrix", tensor({2, 3}, {1, 2, 3, 4, 5, 6}), tensor({3}, {10, 20, 30}),
       {11, 22, 33, 14, 25, 36}},
      {"a column against a row", tensor({2, 1}, {1, 2}), tensor({1, 3}, {10, 20, 30}),
       {11, 21, 31, 12, 22, 32}},
      {"a batch against a missing axis", tensor({2, 1, 2}, {1, 2, 3, 4}),
       tensor({3, 1}, {10, 20, 30}), {11, 12, 21, 22, 31, 32, 13, 14, 23, 24, 33, 34}},
      {"scalars", tensor({}, {1.5F}), tensor({}, {2}), {3.5F}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(run({c.left, c.right}, [](ComputeGraph& g, const std::vector<ValueId>& v) {
                return g.add(v[0], v[1]);
              }),
              c.expected);
  }
}

TEST(Semantics, GemmIsTheBatchedProductWithBatchBroadcasting) {
  struct Case {
    std::string name;
    Tensor left, right;
    std::vector<float> expected;
  };
  const Tensor two_batches = tensor({2, 2, 3}, {1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12});
  // In the first case each left row times [[1,0],[0,1],[1,1]] gives (r0+r2, r1+r2), e.g. {1,2,3}
  // -> {4,5}. In the second case the single left batch {1,2} is broadcast over both right
  // matrices: identity gives {1,2}, and [[2,3],[4,5]] gives {10,13}.
  const Case cases[] = {
      {"left batches, one right matrix", two_batches, tensor({3, 2}, {1, 0, 0, 1, 1, 1}),
       {4, 5, 10, 11, 16, 17, 22, 23}},
      {"a left batch of one against two right matrices", tensor({1, 1, 2}, {1, 2}),
       tensor({2, 2, 2}, {1, 0, 0, 1, 2, 3, 4, 5}), {1, 2, 10, 13}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(run({c.left, c.right}, [](ComputeGraph& g, const std::vector<ValueId>& v) {
                return g.gemm(v[0], v[1]);
              }),
              c.expected);
  }
}

TEST(Semantics, GeluIsTheTanhForm) {
  const std::vector<float> x = {1, -1, 0.5F, 3, -3, 0};
  // Reference values in double, rounded to float below and compared exactly, not within a
  // tolerance.
  const double expected[] = {0.8411919906082768, -0.15880800939172324, 0.34571400982514394,
                             2.996362607918227,  -0.0036373920817729943, 0.0};
  const std::vector<float> result =
      run({tensor({6}, x)}, [](ComputeGraph& g, const std::vector<ValueId>& v) {
        return g.gelu(v[0]);
      });
  ASSERT_EQ(result.size(), 6U);
  for (std::size_t i = 0; i < 6; ++i) {
    EXPECT_EQ(result[i], static_cast<float>(expected[i])) << "x = " << x[i];
  }
}

// softmax(q k^T / sqrt(d)) v in double precision, one query row.
std::vector<double> attention(const std::vector<double>& q, const std::vector<double>& k,
                              const std::vector<double>& v, std::size_t keys) {
  // The head size is the query length. Keys are read as `keys` rows of `head` values and the value
  // matrix as `keys` rows of `columns` values, both row-major.
  const std::size_t head = q.size();
  const std::size_t columns = v.size() / keys;
  std::vector<double> weights(keys);
  double total = 0;
  for (std::size_t m = 0; m < keys; ++m) {
    double dot = 0;
    for (std::size_t h = 0; h < head; ++h) dot += q[h] * k[m * head + h];
    // exp is applied directly to the scaled score, with no maximum subtracted, so this relies on
    // the small scores used by the tests.
    weights[m] = std::exp(dot / std::sqrt(static_cast<double>(head)));
    total += weights[m];
  }
  std::vector<double> out(columns, 0.0);
  for (std::size_t j = 0; j < columns; ++j) {
    // Dividing by the total of all weights inside the loop makes the weights sum to one.
    for (std::size_t m = 0; m < keys; ++m) out[j] += weights[m] * v[m * columns + j] / total;
  }
  return out;
}

TEST(Semantics, FlashAttentionIsTheSoftmaxOfScaledScoresOverTheKeyRows) {
  const std::vector<float> key = {1, 0, 0, 1, 1, 1};
  const std::vector<float> value = {1, 2, 3, 4, 5, 6};
  const auto flash = [](ComputeGraph& g, const std::vector<ValueId>& v) {
    return g.flash_attention(v[0], v[1], v[2]);
  };
  // Equal scores average the value rows exactly.
  EXPECT_EQ(run({tensor({1, 2}, {0, 0}), tensor({3, 2}, key), tensor({3, 2}, value)}, flash),
            (std::vector<float>{3, 4}));
  // Two query batches against one key and value: each batch is its own softmax.
  const std::vector<float> result = run(
      {tensor({2, 1, 2}, {1, 0, -2, 3}), tensor({3, 2}, key), tensor({3, 2}, value)}, flash);
  // Float key and value data widened to double so the reference runs in double precision.
  const std::vector<double> k(key.begin(), key.end()), v(value.begin(), value.end());
  // Both query rows use the same key and value matrices, so the expected output is the two
  // single-row results concatenated.
  std::vector<double> expected = attention({1, 0}, k, v, 3);
  const std::vector<double> second = attention({-2, 3}, k, v, 3);
  expected.insert(expected.end(), second.begin(), second.end());
  ASSERT_EQ(result.size(), expected.size());
  for (std::size_t i = 0; i < result.size(); ++i) EXPECT_NEAR(result[i], expected[i], 1e-6);
}

TEST(Semantics, NaNSpreadsOnlyToTheElementsThatReadIt) {
  // Row 0 of the product reads the NaN, nan*1 + 1*1, and becomes NaN, while row 1 is 2 + 3 = 5.
  const std::vector<float> product =
      run({tensor({2, 2}, {nan, 1, 2, 3}), tensor({2, 1}, {1, 1})},
          [](ComputeGraph& g, const std::vector<ValueId>& v) { return g.gemm(v[0], v[1]); });
  ASSERT_EQ(product.size(), 2U);
  EXPECT_TRUE(std::isnan(product[0]));
  EXPECT_EQ(product[1], 5.0F);
  // Every query's softmax total includes the NaN score of key row 0, so both query rows become
  // NaN.
  const std::vector<float> attended =
      run({tensor({2, 1}, {1, 1}), tensor({2, 1}, {nan, 1}), tensor({2, 1}, {1, 2})},
          [](ComputeGraph& g, const std::vector<ValueId>& v) {
            return g.flash_attention(v[0], v[1], v[2]);
          });
  ASSERT_EQ(attended.size(), 2U);
  EXPECT_TRUE(std::isnan(attended[0]) && std::isnan(attended[1]));
}

// Evaluates a one-tile mid-level graph and its tile program, which must agree bit for bit.
std::vector<Tensor> run_mid(const mid::MidGraph& graph, const std::vector<Tensor>& inputs) {
  const auto evaluated = evaluate(graph, inputs);
  EXPECT_TRUE(HasValue(evaluated));
  // `{1}` asks for one tile, matching the one-tile layouts that `hand::value` gives by default.
  const auto program = low::lower_to_tiles(graph, {1});
  EXPECT_TRUE(HasValue(program));
  // An empty result on any failure makes the caller's size assertion fail.
  if (!evaluated.has_value() || !program.has_value()) return {};
  const auto simulated = simulate(*program, inputs);
  EXPECT_TRUE(HasValue(simulated));
  if (!simulated.has_value()) return {};
  // Bits are compared through `same_bits`, not with ==, so that NaN outputs and signed zeros must
  // match too.
  for (std::size_t i = 0; i < simulated->size(); ++i) {
    EXPECT_TRUE(same_bits((*simulated)[i], (*evaluated)[i])) << (*simulated)[i];
  }
  // The evaluated tensors are returned; the simulated ones only have to agree with them.
  return *evaluated;
}

TEST(Semantics, F16AccumulationRoundsTheRunningSumAfterEveryTerm) {
  // In F16, 2048 + 1 is a tie that rounds back to 2048, but 1 + 1 + 2048 = 2050 is exact.
  struct Case {
    std::string name;
    mid::AccumulationPrecision accumulate;
    std::vector<float> left;
    float expected;
  };
  const Case cases[] = {
      {"F16, large term first", mid::AccumulationPrecision::F16, {2048, 1, 1}, 2048},
      {"F16, large term last", mid::AccumulationPrecision::F16, {1, 1, 2048}, 2050},
      {"F32, large term first", mid::AccumulationPrecision::F32, {2048, 1, 1}, 2050},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // Value 0 is the [1,3] row `c.left` and value 1 a [3,1] column of ones, so the product is the
    // sum of `c.left` accumulated in `c.accumulate`, in index order.
    const mid::MidGraph graph = hand::graph_of(
        {0, 1}, {hand::value(0, {1, 3}), hand::value(1, {3, 1}), hand::value(2, {1, 1})},
        {hand::kernel(mid::MidKernel::Gemm{Precision::F32{}, c.accumulate}, hand::ids({0, 1}), 2)},
        {2});
    const auto result = run_mid(graph, {tensor({1, 3}, c.left), tensor({3, 1}, {1, 1, 1})});
    ASSERT_EQ(result.size(), 1U);
    // Near 2048 the F16 spacing is 2: 2048 + 1 rounds to even, giving 2048, and does so again for
    // the second 1, whereas 1 + 1 = 2 and 2 + 2048 = 2050 are exact. In F32 every step is exact.
    EXPECT_EQ(result[0].data, std::vector<float>{c.expected});
  }
}

TEST(Semantics, InputsAndResultsAreRoundedToTheirPrecision) {
  struct Case {
    std::string name;
    mid::MidGraph graph;
    std::vector<Tensor> inputs;
    std::vector<float> expected;
  };
  const mid::Layout one = hand::replicated();
  const mid::Layout rows = mid::Layout::row_sharded(1);
  const mid::Precision f8 = Precision::F8F143{-3};
  // In the F16 sum case both inputs are F32. 1 + 2^-12 falls below half the F16 spacing of 2^-10
  // at 1 and rounds to 1, while 70000 lies above the largest finite F16 value and becomes
  // infinity.
  const Case cases[] = {
      {"an F16 input",
       hand::graph_of({0}, {hand::value(0, {1, 1}, Precision::F16{})}, {}, {0}),
       {tensor({1, 1}, {0.1F})},
       {0.0999755859375F}},
      {"an F16 sum",
       hand::graph_of({0, 1},
                      {hand::value(0, {1, 2}), hand::value(1, {1, 2}),
                       hand::value(2, {1, 2}, Precision::F16{})},
                      {hand::kernel(mid::MidKernel::Add{}, hand::ids({0, 1}), 2)}, {2}),
       {tensor({1, 2}, {1, 70000}), tensor({1, 2}, {0x1p-12F, 0})},
       {1, std::numeric_limits<float>::infinity()}},
      {"a cast to F8 with scale exponent -3 saturates at 56",
       hand::graph_of({0}, {hand::value(0, {1, 2}), hand::value(1, {1, 2}, f8)},
                      {hand::operation(mid::MidOperationKind::CastPrecision{Precision::F32{}, f8},
                                       hand::ids({0}), hand::ids({1}))},
                      {1}),
       {tensor({1, 2}, {100, 0.013F})},
       {56, 0.0126953125F}},
      {"a rearrangement keeps every element",
       hand::graph_of({0}, {hand::value(0, {2, 2}), hand::value(1, {2, 2}, Precision::F32{}, rows)},
                      {hand::operation(mid::MidOperationKind::Rearrange{one, rows},
                                       hand::ids({0}), hand::ids({1}))},
                      {1}),
       {tensor({2, 2}, {1, 2, 3, 4})},
       {1, 2, 3, 4}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const auto result = run_mid(c.graph, c.inputs);
    ASSERT_EQ(result.size(), 1U);
    EXPECT_EQ(result[0].data, c.expected);
  }
}

TEST(Semantics, RepeatsThreadCarriedValuesAndFeedOneSequenceElementPerIteration) {
  // repeat count { a, b = b, a + s[k] } from a = 1, b = 10 over s = [100, 200, 300].
  const auto graph_of_count = [](std::uint32_t count) {
    std::vector<mid::MidValue> values;
    // Values 0 and 1 are the starting a and b, 2 to 4 the sequence elements, 5 to 7 the body's
    // parameters, 8 the body's sum, and 9 and 10 the repeat's results; all of them are [1,1].
    for (std::uint32_t id = 0; id < 11; ++id) values.push_back(hand::value(id, {1, 1}));
    const std::vector<mid::MidValueId> sequence = hand::ids({2, 3, 4});
    // Only the first `count` sequence values are passed, one per iteration. The body's parameters
    // 5, 6 and 7 take a, b and s[k]; it yields 6 as the new a and 5 + 7 as the new b.
    const mid::MidRepeat repeat{
        count, 2, 0, {std::vector(sequence.begin(), sequence.begin() + count)},
        mid::MidRegion{hand::ids({5, 6, 7}),
                       {hand::kernel(mid::MidKernel::Add{}, hand::ids({5, 7}), 8)},
                       hand::ids({6, 8}),
                       0}};
    return hand::graph_of({0, 1, 2, 3, 4}, values,
                          {hand::operation(repeat, hand::ids({0, 1}), hand::ids({9, 10}))},
                          {9, 10});
  };
  const std::vector<Tensor> inputs = {tensor({1, 1}, {1}), tensor({1, 1}, {10}),
                                      tensor({1, 1}, {100}), tensor({1, 1}, {200}),
                                      tensor({1, 1}, {300})};
  struct Case {
    std::uint32_t count;
    float a, b;
  };
  // (1, 10) -> (10, 101) -> (101, 210) -> (210, 401)
  for (const Case& c : {Case{0, 1, 10}, Case{1, 10, 101}, Case{3, 210, 401}}) {
    SCOPED_TRACE("count " + std::to_string(c.count));
    const auto result = run_mid(graph_of_count(c.count), inputs);
    ASSERT_EQ(result.size(), 2U);
    EXPECT_EQ(result[0].data, std::vector<float>{c.a});
    EXPECT_EQ(result[1].data, std::vector<float>{c.b});
  }
}

}  // namespace
}  // namespace vorn::codegen::sim
