// Builder calls a careless or hostile caller makes: a busy graph, empty callables, repeats
// nested too deep, list arguments of every form, and element counts with zero extents.
#include <gtest/gtest.h>

#include <array>
#include <functional>
#include <span>
#include <stdexcept>
#include <string>

#include "graph_snapshot.hpp"
#include "support/expected_matchers.hpp"
#include "support/text_count.hpp"
#include "vorn/codegen/graph.hpp"
#include "vorn/support/print.hpp"
#include "vorn/support/try.hpp"

namespace vorn::codegen::graph {
namespace {

using fixtures::Snapshot;
using testing::FailsWith;
using testing::HasValue;
using Yields = std::expected<std::vector<ValueId>, GraphError>;

// The error of a builder call, or nothing for a success.
template <class T>
std::expected<void, GraphError> outcome(const std::expected<T, GraphError>& result) {
  // Dropping the value and keeping only the error lets calls with different result types share one
  // `std::function` signature in the case tables below.
  if (!result) return std::unexpected(result.error());
  return {};
}

// c: [4, 4] (v0); p, q: [4, 4] (v1, v2); s = [p, q] (seq0); outputs [c].
class BusyGraph : public ::testing::Test {
 protected:
  // The results are dereferenced without checks; only `set_outputs` is asserted, so a failing
  // fixture stops the test before its body runs.
  void SetUp() override {
    c = *graph.host_input("c", {4, 4});
    p = *graph.parameter("p", {4, 4});
    q = *graph.parameter("q", {4, 4});
    s = *graph.value_sequence("s", {p, q});
    ASSERT_TRUE(HasValue(graph.set_outputs({c})));
  }

  // A repeat body for exactly one carried value. It yields one value, matching the single carried
  // value the tests pass. `VORN_TRY` hands a failed gelu back as the body's own error.
  static Yields gelu_of_carried(RegionBuilder& body, const RepeatArguments& args) {
    VORN_TRY(const ValueId activated, body.gelu(args.carried[0]));
    return std::vector<ValueId>{activated};
  }

  ComputeGraph graph;
  ValueId c{}, p{}, q{};
  ValueSequenceId s{};
};

// While a repeat body runs, each graph-level builder call must fail with GraphBusy, draw no value
// number, and leave the graph able to take the same calls afterwards.
TEST_F(BusyGraph, EveryBuilderCallOnTheGraphFailsWhileABodyIsBuilt) {
  struct Case {
    const char* name;
    std::function<std::expected<void, GraphError>()> call;
  };
  // Every call has valid arguments, so busyness is the only possible cause of failure. For
  // example, gemm(c, p) multiplies [4, 4] by [4, 4], whose inner extents match.
  const Case cases[] = {
      {"input",
       [&] {
         return outcome(graph.input("x", GraphInputKind::Host, {4, 4}));
       }},
      {"host_input",
       [&] {
         return outcome(graph.host_input("x", {4, 4}));
       }},
      {"parameter",
       [&] {
         return outcome(graph.parameter("x", {4, 4}));
       }},
      {"value_sequence", [&] { return outcome(graph.value_sequence("t", {p})); }},
      {"inferred_result",
       [&] { return outcome(graph.inferred_result(OperationKind::Gelu{}, {c})); }},
      {"operation",
       [&] {
         return outcome(graph.operation(OperationKind::Gelu{}, {c}, {{4, 4}}));
       }},
      {"gemm", [&] { return outcome(graph.gemm(c, p)); }},
      {"gelu", [&] { return outcome(graph.gelu(c)); }},
      {"add", [&] { return outcome(graph.add(c, p)); }},
      {"flash_attention", [&] { return outcome(graph.flash_attention(c, p, q)); }},
      {"nested repeat", [&] { return outcome(graph.repeat(1, {c}, {}, {}, gelu_of_carried)); }},
      {"set_outputs", [&] { return graph.set_outputs({p}); }},
  };
  // Taken before the repeat, so the comparison below covers everything the repeat and the refused
  // calls could have touched.
  const Snapshot before(graph);
  // Count 2 matches the two entries of s, so the repeat's arguments are valid and the body
  // actually runs.
  std::uint32_t next_value_in_body = 0;
  const auto results =
      graph.repeat(2, {c}, {}, {s}, [&](RegionBuilder& body, const RepeatArguments& args) {
        // By the time the body runs, the repeat's arguments have been numbered, so this is the
        // baseline that refused calls must not move.
        next_value_in_body = graph.next_value();
        for (const Case& c_ : cases) {
          SCOPED_TRACE(c_.name);
          EXPECT_TRUE(FailsWith(c_.call(), GraphError::GraphBusy{}));
          // The check runs after every refused call, not just once at the end, so a single call
          // that consumes a number is named by its trace.
          EXPECT_EQ(graph.next_value(), next_value_in_body) << "a refused call consumes nothing";
        }
        return gelu_of_carried(body, args);
      });
  ASSERT_TRUE(HasValue(results));

  // The repeat alone was added; everything else is as it was.
  const Snapshot after(graph);
  EXPECT_EQ(after.inputs, before.inputs);
  EXPECT_EQ(after.sequences, before.sequences);
  EXPECT_EQ(after.outputs, before.outputs);
  // Only the repeat appears at graph level; the body's gelu is recorded inside the repeat's
  // region, as the next line checks.
  ASSERT_EQ(after.operations.size(), 1U);
  EXPECT_EQ(after.operations[0].inputs, std::vector<ValueId>{c});
  EXPECT_EQ(after.operations[0].kind.get_if<Repeat>()->body.operations.size(), 1U);
  // Worked count: the body's gelu result is one number and the repeat's single result (one carried
  // value) is another, giving baseline + 2.
  EXPECT_EQ(after.next_value, next_value_in_body + 2) << "one body result, one repeat result";
  // This loop must come last: once the graph is free these calls succeed and grow it, which would
  // spoil the snapshot comparison above.
  for (const Case& c_ : cases) {
    SCOPED_TRACE(c_.name);
    EXPECT_TRUE(HasValue(c_.call())) << "the graph is free again";
  }
}

// Both lists are passed as views into the graph's own storage. The repeat must copy them before
// calling the body, because the body then tries to replace and grow that storage.
TEST_F(BusyGraph, ListsViewingTheGraphAreReadBeforeTheBodyRuns) {
  // The carried list views the output list and the invariants view a sequence; the body
  // tries to replace and grow both. Nothing it does can change what the repeat reads.
  const auto results = graph.repeat(
      1, graph.outputs(), graph.sequences()[0].values, {s},
      [&](RegionBuilder& body, const RepeatArguments& args) -> Yields {
        // The long output list and the eight sequence additions would grow the viewed vectors if
        // they were accepted.
        EXPECT_TRUE(
            FailsWith(graph.set_outputs({p, q, p, q, p, q, p, q}), GraphError::GraphBusy{}));
        for (int i = 0; i < 8; ++i) {
          EXPECT_TRUE(FailsWith(graph.value_sequence("more", {p, q}), GraphError::GraphBusy{}));
        }
        return gelu_of_carried(body, args);
      });
  ASSERT_TRUE(HasValue(results));
  // Inputs are carried values first, then invariants: c from the old output list, then p and q
  // from seq0. The iterated sequence is not listed among the inputs.
  EXPECT_EQ(graph.operations()[0].inputs, (std::vector<ValueId>{c, p, q}));
  EXPECT_EQ(graph.outputs(), std::vector<ValueId>{c});
  EXPECT_EQ(graph.sequences().size(), 1U);
}

TEST_F(BusyGraph, AThrowingBodyLeavesTheGraphConsistentAndFree) {
  const Snapshot before(graph);
  // Count 1 over the two entries of s is valid; the exception comes from the body itself after it
  // has added a gelu.
  EXPECT_THROW((void)graph.repeat(1, {c}, {p}, {s},
                                  [](RegionBuilder& body, const RepeatArguments& args) -> Yields {
                                    (void)body.gelu(args.carried[0]);
                                    throw std::runtime_error("caller's own failure");
                                  }),
               std::runtime_error);
  Snapshot after(graph);
  // Numbers drawn before the throw stay drawn, so only the counters may differ; they are reset
  // below before the full comparison.
  EXPECT_EQ(after.next_value, before.next_value + 4) << "three arguments and one body result";
  // Both counters are overwritten so that equality then demands unchanged inputs, sequences,
  // operations, outputs and shapes.
  after.next_value = before.next_value;
  after.next_operation = before.next_operation;
  EXPECT_TRUE(after == before);
  // A throwing body must not leave the graph busy: both a plain input and a new repeat succeed
  // afterwards.
  EXPECT_TRUE(HasValue(graph.host_input("later", {1})));
  EXPECT_TRUE(HasValue(graph.repeat(1, {c}, {}, {}, gelu_of_carried)));
}

TEST_F(BusyGraph, CopiesAreFreeAndReplacingTheGraphCannotBreakTheRepeat) {
  // A copy made inside a body is a graph of its own, free to grow.
  std::optional<ComputeGraph> copy;
  ASSERT_TRUE(
      HasValue(graph.repeat(1, {c}, {}, {}, [&](RegionBuilder& body, const RepeatArguments& args) {
        // Copying is allowed while busy. The copy does not inherit the busy state, since its own
        // `host_input` succeeds.
        copy = graph;
        EXPECT_TRUE(HasValue(copy->host_input("x", {1})));
        return gelu_of_carried(body, args);
      })));
  // The count of 4 is c, p, q plus the x added to the copy. There are no operations because the
  // copy was taken before the repeat was recorded.
  EXPECT_EQ(copy->inputs().size(), 4U);
  EXPECT_TRUE(copy->operations().empty());

  // Replacing the graph's contents from inside the body keeps it busy, and the repeat then
  // finds its carried value gone instead of reading what is no longer there.
  const auto replaced =
      graph.repeat(1, {c}, {}, {}, [&](RegionBuilder& body, const RepeatArguments& args) {
        // Assigning a fresh graph does not clear busyness, as the refused `host_input` shows.
        graph = ComputeGraph();
        EXPECT_TRUE(FailsWith(outcome(graph.host_input("x", {1})), GraphError::GraphBusy{}));
        return gelu_of_carried(body, args);
      });
  // The repeat now checks its carried value against the replaced contents, where c does not exist,
  // and fails instead of recording it.
  EXPECT_TRUE(FailsWith(replaced, GraphError::UnknownValue{c}));
  // Once the failed repeat returns, the replaced graph is free again.
  EXPECT_TRUE(HasValue(graph.host_input("x", {1})));
}

TEST_F(BusyGraph, AnEmptyBuildCallableIsRejectedBeforeAnyNumberIsConsumed) {
  // A default RepeatBody, one made from nullptr, and one made from a null function pointer are all
  // expected to count as empty.
  Yields (*no_function)(RegionBuilder&, const RepeatArguments&) = nullptr;
  const RepeatBody empties[] = {RepeatBody{}, RepeatBody{nullptr}, RepeatBody{no_function}};
  for (const RepeatBody& empty : empties) {
    const Snapshot before(graph);
    // Count 2 over s, carried c and invariant p are all valid, so emptiness is the only error. The
    // unchanged snapshot shows no number was drawn.
    EXPECT_TRUE(FailsWith(graph.repeat(2, {c}, {p}, {s}, empty), GraphError::EmptyBuildCallable{}));
    EXPECT_TRUE(Snapshot(graph) == before);
  }
  // Argument errors come first, as for any other callable.
  EXPECT_TRUE(
      FailsWith(graph.repeat(3, {c}, {}, {s}, RepeatBody{}), GraphError::ShortSequence{s, 2, 3}));
}

// A repeat kind without inputs or results whose bodies nest `levels` repeats, itself included.
OperationKind nested_repeats(std::size_t levels) {
  // Built from the inside out in a loop, so even 10,000 levels need no recursion to construct.
  // With levels 3 the loop wraps twice, giving three repeats; levels 0 or 1 both give the single
  // innermost repeat.
  Repeat repeat{1, 0, 0, {}, Region{}};
  for (std::size_t level = 1; level < levels; ++level) {
    Region body;
    // Each body holds exactly one operation, the previous level, always numbered op0.
    body.operations.push_back(Operation{OperationId{0}, {}, {}, OperationKind(std::move(repeat))});
    repeat = Repeat{1, 0, 0, {}, std::move(body)};
  }
  return OperationKind(std::move(repeat));
}

TEST(RepeatNesting, TheBuilderAcceptsTheLimitAndRejectsDeeperRepeats) {
  constexpr std::size_t limit = max_repeat_nesting;
  // The enclosing repeat adds one more level to what the body adds, so `body_adding(limit - 1)`
  // reaches exactly the limit.
  const auto body_adding = [](std::size_t levels) -> RepeatBody {
    return [levels](RegionBuilder& body, const RepeatArguments&) -> Yields {
      VORN_TRY(const auto added, body.operation(nested_repeats(levels), {}, {}));
      // Returned as-is: the nested repeat has no results, so the body yields an empty list,
      // matching the outer repeat's zero carried values.
      return added;
    };
  };
  struct Case {
    const char* name;
    std::function<std::expected<void, GraphError>(ComputeGraph&)> call;
    std::optional<GraphError> error;
  };
  const Case cases[] = {
      {"operation at the limit",
       [](ComputeGraph& g) { return outcome(g.operation(nested_repeats(limit), {}, {})); },
       std::nullopt},
      {"operation one deeper",
       [](ComputeGraph& g) { return outcome(g.operation(nested_repeats(limit + 1), {}, {})); },
       GraphError::NestingTooDeep{}},
      {"operation far deeper",
       [](ComputeGraph& g) { return outcome(g.operation(nested_repeats(10'000), {}, {})); },
       GraphError::NestingTooDeep{}},
      {"unknown input before nesting",
       [](ComputeGraph& g) {
         // The unknown input is reported even though the nesting is also too deep, so inputs are
         // checked before nesting.
         return outcome(g.operation(nested_repeats(limit + 1), {ValueId{7}}, {}));
       },
       GraphError::UnknownValue{ValueId{7}}},
      {"inferred_result at the limit",
       [](ComputeGraph& g) { return outcome(g.inferred_result(nested_repeats(limit), {})); },
       GraphError::InvalidShape{"repeat result shapes are defined by carried values"}},
      {"inferred_result one deeper",
       [](ComputeGraph& g) { return outcome(g.inferred_result(nested_repeats(limit + 1), {})); },
       GraphError::NestingTooDeep{}},
      {"body reaching the limit",
       [&](ComputeGraph& g) { return outcome(g.repeat(1, {}, {}, {}, body_adding(limit - 1))); },
       std::nullopt},
      {"body one deeper",
       [&](ComputeGraph& g) { return outcome(g.repeat(1, {}, {}, {}, body_adding(limit))); },
       GraphError::NestingTooDeep{}},
  };
  // Each case gets a fresh graph, so success means exactly one operation was added and failure
  // means none was.
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    ComputeGraph graph;
    const auto result = c.call(graph);
    if (!c.error) {
      ASSERT_TRUE(HasValue(result));
      ASSERT_EQ(graph.operations().size(), 1U);
      continue;
    }
    EXPECT_TRUE(FailsWith(result, *c.error));
    EXPECT_TRUE(graph.operations().empty());
  }
}

TEST(RepeatNesting, PrintingElidesBodiesDeeperThanTheLimit) {
  const std::string marker = "body <elided: nested deeper than 256>";
  ComputeGraph graph;
  // Exactly `max_repeat_nesting` levels: the largest depth that prints with no elision.
  ASSERT_TRUE(HasValue(graph.operation(nested_repeats(max_repeat_nesting), {}, {})));
  const std::string listing = support::to_text(graph);
  EXPECT_EQ(testing::occurrences(listing, "body []"), max_repeat_nesting);
  EXPECT_EQ(testing::occurrences(listing, marker), 0U);

  // Hand-built structures of any depth print (and are destroyed) without exhausting the stack.
  const Operation operation{OperationId{0}, {}, {}, nested_repeats(10'000)};
  const Repeat& repeat = *operation.kind.get_if<Repeat>();
  // Printing from the repeat, from its body region, or from the whole operation is expected to
  // give the same count of bodies and one elision marker.
  for (const std::string& text :
       {support::to_text(repeat), support::to_text(repeat.body), support::to_text(operation)}) {
    EXPECT_EQ(testing::occurrences(text, "body []"), max_repeat_nesting);
    EXPECT_EQ(testing::occurrences(text, marker), 1U);
  }
  // Printing the kind alone starts with the repeat's fields; only that prefix is checked.
  EXPECT_EQ(support::to_text(operation.kind).substr(0, 15), "Repeat { count:");
}

TEST(ListArguments, EveryBuilderListTakesVectorsSpansArraysAndBracedLists) {
  ComputeGraph graph;
  const ValueId a = *graph.host_input("a", {2, 2});
  const ValueId b = *graph.host_input("b", {2, 2});
  const std::vector<ValueId> vector{a, b};
  const std::array<ValueId, 2> array{a, b};
  const std::span<const ValueId> span(vector);
  const std::array<TensorShape, 1> shapes{TensorShape{2, 2}};

  // The span views `vector`, and the sequence must store the values themselves, as the next line
  // compares.
  const ValueSequenceId from_span = *graph.value_sequence("s", span);
  EXPECT_EQ(graph.sequences()[from_span.index()].values, vector);
  EXPECT_TRUE(HasValue(graph.value_sequence("t", array)));
  EXPECT_TRUE(HasValue(graph.inferred_result(OperationKind::Add{}, span)));
  EXPECT_TRUE(HasValue(graph.operation(OperationKind::Add{}, array, shapes)));
  EXPECT_TRUE(HasValue(graph.operation(OperationKind::Add{}, vector, std::span(shapes))));
  const std::array<ValueSequenceId, 1> iterated{from_span};
  // Count 2 matches the two entries of `from_span`. The carried list is the first element only, a,
  // and the invariants are a and b.
  const auto results = graph.repeat(
      2, std::span(vector).first(1), array, iterated,
      [&](RegionBuilder& body, const RepeatArguments& args) -> Yields {
        // `args.invariants` is turned into a span to check that the region builder accepts spans
        // as well.
        const std::span<const ValueId> invariants(args.invariants);
        VORN_TRY(const ValueId sum, body.inferred_result(OperationKind::Add{}, invariants));
        VORN_TRY(const auto product,
                 body.operation(OperationKind::Gemm{}, std::array{sum, args.iterated[0]}, shapes));
        return product;
      });
  ASSERT_TRUE(HasValue(results));
  // Carried values come first, then invariants: a from the span prefix, then a and b from the
  // array.
  EXPECT_EQ(graph.operations().back().inputs, (std::vector<ValueId>{a, a, b}));
  EXPECT_TRUE(HasValue(graph.set_outputs(std::span(*results))));
  EXPECT_EQ(graph.outputs(), *results);
  // The list passed here views the graph's own outputs, which `set_outputs` is replacing; the
  // result must still equal the old list.
  EXPECT_TRUE(HasValue(graph.set_outputs(graph.outputs()))) << "a list may view the graph's own";
  EXPECT_EQ(graph.outputs(), *results);
}

TEST(TensorShape, AZeroExtentEmptiesTheShapeWhereverItStands) {
  constexpr std::uint32_t max = 0xFFFFFFFFU;
  // Three maximum extents multiply past 64 bits, yet a zero in any position, or a lone zero, must
  // give 0 rather than overflow.
  const TensorShape shapes[] = {
      {max, max, max, 0}, {0, max, max, max}, {max, 0, max, max}, {max, max, 0}, {0}};
  for (const TensorShape& shape : shapes) {
    SCOPED_TRACE(support::to_text(shape));
    EXPECT_EQ(shape.elements(), 0U);
  }
}

TEST(GraphError, PrintsTheMisuseCases) {
  EXPECT_EQ(support::to_text(GraphError(GraphError::GraphBusy{})), "GraphBusy");
  EXPECT_EQ(support::to_text(GraphError(GraphError::EmptyBuildCallable{})), "EmptyBuildCallable");
  EXPECT_EQ(support::to_text(GraphError(GraphError::NestingTooDeep{})), "NestingTooDeep");
}

}  // namespace
}  // namespace vorn::codegen::graph
