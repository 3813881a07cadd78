// Seeded random graphs: their text reads back as the same model and prints the same again.
#include <gtest/gtest.h>

#include <cstdint>

#include "same_model.hpp"
#include "support/expected_matchers.hpp"
#include "support/random_graph.hpp"
#include "vorn/codegen/mid.hpp"
#include "vorn/codegen/model.hpp"

namespace vorn::codegen::model {
namespace {

using vorn::testing::HasValue;

// Each seed fixes one drawn graph, so a failure can be reproduced from the seed, which
// SCOPED_TRACE prints along with the text. The drawn graph need not be numbered in printed order,
// so it is only compared up to numbering. The first parse is compared exactly, with SameGraph,
// against a second parse of its own printing.
TEST(RandomModels, ReadBackAsTheSameModelAndPrintTheSame) {
  for (std::uint64_t seed = 0; seed < 300; ++seed) {
    vorn::testing::RandomGraph drawn = vorn::testing::random_graph(seed);
    const Model original{std::move(drawn.graph), drawn.config};
    const std::string text = print_model(original);
    SCOPED_TRACE(::testing::Message() << "seed " << seed << "\n" << text);

    const auto parsed = parse_model(text);
    ASSERT_TRUE(HasValue(parsed));
    EXPECT_EQ(print_model(*parsed), text);
    EXPECT_TRUE(testing::SameModelUpToNumbering(original, *parsed));
    // Read in the printed order, the numbers are those of the text: reading again changes
    // nothing.
    const auto again = parse_model(print_model(*parsed));
    ASSERT_TRUE(HasValue(again));
    EXPECT_TRUE(testing::SameGraph(parsed->graph, again->graph));
    EXPECT_EQ(parsed->config, again->config);
    // The parsed model must also lower with the toy cost model, so random configs that read back
    // are required to be lowerable.
    EXPECT_TRUE(HasValue(mid::lower(parsed->graph, parsed->config, mid::ToyCostModel())));
  }
}

// Raises the size and nesting limits of the drawn graphs over a separate seed range. Only the
// first read-back and its printing are checked.
TEST(RandomModels, DeepAndWideGraphsRoundTrip) {
  vorn::testing::RandomGraphOptions options;
  options.max_operations = 40;
  options.max_nesting = 6;
  for (std::uint64_t seed = 1000; seed < 1040; ++seed) {
    vorn::testing::RandomGraph drawn = vorn::testing::random_graph(seed, options);
    const Model original{std::move(drawn.graph), drawn.config};
    const std::string text = print_model(original);
    SCOPED_TRACE(::testing::Message() << "seed " << seed << "\n" << text);
    const auto parsed = parse_model(text);
    ASSERT_TRUE(HasValue(parsed));
    EXPECT_EQ(print_model(*parsed), text);
    EXPECT_TRUE(testing::SameModelUpToNumbering(original, *parsed));
  }
}

}  // namespace
}  // namespace vorn::codegen::model
