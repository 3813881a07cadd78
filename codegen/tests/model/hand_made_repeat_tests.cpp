// Repeat records made by hand through `operation`: well-formed ones round-trip, others print
// without failing and report what does not fit when read back, however deep they nest.
#include <gtest/gtest.h>

#include <limits>
#include <optional>
#include <string>

#include "support/expected_matchers.hpp"
#include "vorn/codegen/graph.hpp"
#include "vorn/codegen/model.hpp"

namespace vorn::codegen::model {
namespace {

using graph::OperationId;
using graph::TensorShape;
using graph::ValueId;
using vorn::testing::FailsWith;
using vorn::testing::HasValue;

// One input x [2, 2] and an operation of kind Repeat with `repeat` over it.
Model with_repeat(graph::Repeat repeat, std::size_t results = 1) {
  // Builds Repeat operations by hand through the graph's general operation call, prints them with
  // print_model and reads them back with parse_model. with_repeat and region supply a fixed host
  // input x of shape [2, 2] and give every body argument that shape, so only the repeat part of
  // the text changes from case to case. Well-formed records round-trip with their values
  // renumbered. Ill-formed ones print with missing_ placeholders and fail to parse at a known
  // place, or read back as the repeat the text shows. Nesting past graph::max_repeat_nesting
  // prints in full, but parsing stops at the limit.
  Model model;
  const ValueId x = *model.graph.host_input("x", {2, 2});
  (void)model.graph.operation(std::move(repeat), {x}, std::vector(results, TensorShape{2, 2}));
  return model;
}

graph::Region region(std::vector<ValueId> arguments, std::vector<ValueId> yields) {
  // Only arguments get shapes, so a yield that is not an argument has no shape recorded.
  std::map<ValueId, TensorShape> shapes;
  for (const ValueId argument : arguments) shapes.emplace(argument, TensorShape{2, 2});
  return graph::Region{std::move(arguments), {}, std::move(yields), std::move(shapes)};
}

TEST(HandMadeRepeats, AWellFormedRecordReadsBackAsTheBuilderWouldMakeIt) {
  // Arbitrary numbers, even ones the top level uses too, are renumbered in the text.
  const Model model = with_repeat(graph::Repeat{3, 1, 0, {}, region({ValueId{0}}, {ValueId{0}})});
  // The model sets no outputs, so the text ends with "outputs []".
  const std::string text = print_model(model);
  EXPECT_EQ(text,
            "tiles 1\n\ninput %v0 \"x\": host [2, 2]\n\n%v2 = repeat 3 carried [%v1 = %v0] {\n  "
            "yield [%v1]\n}  # [2, 2]\n\noutputs []\n");
  const auto parsed = parse_model(text);
  ASSERT_TRUE(HasValue(parsed));
  // Reading back numbers the body argument ValueId 1, after x, so the parsed kind equals the same
  // repeat with 1 in place of the arbitrary 0.
  EXPECT_EQ(parsed->graph.operations().back().kind,
            graph::OperationKind(graph::Repeat{3, 1, 0, {}, region({ValueId{1}}, {ValueId{1}})}));
}

TEST(HandMadeRepeats, RecordsWhosePartsDoNotFitPrintAndFailToReadBack) {
  // The largest size_t, used as a count of inputs that no operation can have.
  constexpr std::size_t huge = std::numeric_limits<std::size_t>::max();
  struct Case {
    const char* name;
    graph::Repeat repeat;
    std::size_t results;
    const char* text;
    std::optional<ParseError> error;  // none: the text reads back, as the repeat it shows
  };
  const Case cases[] = {
      {"a yield the body never defines",
       {1, 1, 0, {}, region({ValueId{7}}, {ValueId{8}})},
       1,
       "%v2 = repeat 1 carried [%v1 = %v0] {\n  yield [%missing_v8]\n}  # [2, 2]\n",
       ParseError{6, 10, ParseProblem::Invalid{"unknown value %missing_v8"}}},
      {"input counts beyond the operation's inputs",
       {1, huge, 2, {}, region({ValueId{7}}, {ValueId{7}})},
       1,
       "%v2 = repeat 1 carried [%v1 = %v0] {\n  yield [%v1]\n}  # [2, 2]\n",
       std::nullopt},
      {"fewer arguments than inputs and an unknown sequence",
       {1, 1, 0, {graph::ValueSequenceId{4}}, region({}, {})},
       0,
       "repeat 1 carried [%missing_argument = %v0] iterated [%missing_argument in "
       "@missing_s4] {\n  yield []\n}\n",
       ParseError{5, 75, ParseProblem::Invalid{"unknown sequence @missing_s4"}}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // with_repeat builds a fresh model for each case, so the cases stay independent.
    const std::string text = print_model(with_repeat(c.repeat, c.results));
    const std::string prefix = "tiles 1\n\ninput %v0 \"x\": host [2, 2]\n\n";
    EXPECT_EQ(text, prefix + c.text + "\noutputs []\n");
    const auto parsed = parse_model(text);
    if (c.error) {
      EXPECT_TRUE(FailsWith(parsed, *c.error));
    } else {
      ASSERT_TRUE(HasValue(parsed));
      // Reprinting the parsed model must give the same text. This is the round trip that the case
      // with impossible input counts still passes, because the printer shows only what fits.
      EXPECT_EQ(print_model(*parsed), text);
    }
  }
}

TEST(HandMadeRepeats, NestingBeyondTheLimitPrintsAndStopsReadingAtTheLimit) {
  // A repeat nested 4 times as deep as any stage accepts, made by hand from the inside out.
  const std::size_t depth = 4 * graph::max_repeat_nesting;
  // The innermost repeat has count 1, no inputs and an empty body. Each pass of the loop wraps the
  // current repeat as the only operation of a new body, so the finished repeat nests depth levels,
  // one per pass plus the innermost.
  graph::Repeat innermost{1, 0, 0, {}, region({}, {})};
  for (std::size_t level = 1; level < depth; ++level) {
    graph::Region outer = region({}, {});
    // Each wrapping operation takes its level as its id, and has no inputs and no results.
    outer.operations.push_back(graph::Operation{OperationId{static_cast<std::uint32_t>(level)},
                                                {}, {}, std::move(innermost)});
    innermost = graph::Repeat{1, 0, 0, {}, std::move(outer)};
  }
  Model model;
  (void)model.graph.operation(std::move(innermost), {}, {});
  const std::string text = print_model(model);
  const std::size_t limit = graph::max_repeat_nesting;
  const std::string too_deep = std::string(2 * limit, ' ') + "repeat 1 {\n";
  EXPECT_NE(text.find(too_deep), std::string::npos);
  EXPECT_TRUE(FailsWith(parse_model(text),
                        ParseError{limit + 3, 2 * limit + 1,
                                   ParseProblem::Invalid{"repeats nest deeper than 256 levels"}}));
}

}  // namespace
}  // namespace vorn::codegen::model
