// Hand-written models: canonical texts read and print back unchanged, other spellings print
// canonically, and a graph built in C++ prints as the text that builds it again.
#include <gtest/gtest.h>

#include <string>

#include "same_model.hpp"
#include "support/expected_matchers.hpp"
#include "vorn/codegen/graph.hpp"
#include "vorn/codegen/mid.hpp"
#include "vorn/codegen/model.hpp"
#include "vorn/support/try.hpp"

namespace vorn::codegen::model {
namespace {

using graph::OperationId;
using graph::ValueId;
using vorn::testing::HasValue;

// Every statement, every named layout and layouts in full, escapes in names, odd arities and
// explicit result shapes.
const char* const flat_model = R"(tiles 4

input %v0 "x": host [8, 64] F16 row_sharded
input %v1 "w0": parameter [64, 64] F8F143(-3) amp_right(16)
input %v2 "w1": parameter [64, 64] F8F143(127) amp_left(8)
input %v3 "heads": host [4, 8, 16] F32 head_sharded
input %v4 "out": host [8, 16] F16 amp_output
input %v5 "bias": parameter [64] F32 replicated
input %v6 "rows": host [6, 10] F16 RowMajor Vorn21Interleaved {tiles 4 replicas 2 [FromStart(1) x2 block 4 Zero]}
input %v7 "cols": host [8, 8] F8F143(-128) Amp(Right) Vorn21Standard {tiles 4 replicas 1 [FromEnd(1) x4 block 1 Reject, FromStart(0) x1 block 16 Zero]}
input %v8 "no format": host []
input %v9 "\"quoted\" \\ tab\t line\n byte\x01\xFF é": parameter [0, 3]

sequence @s0 "empty" = []
%v10 = gemm(%v0, %v1)  # [8, 64]
%v11 = gelu(%v10)  # [8, 64]
sequence @s1 "products" = [%v10, %v11]
%v12 = add(%v11, %v5)  # [8, 64]
%v13 = flash_attention(%v3, %v3, %v3)  # [4, 8, 16]
%v14 = gelu(%v10, %v11)  # [8, 64]
%v15: [7], %v16: [8] = operation add(%v0)
operation gelu()
%v17: [8, 64] = operation gemm(%v0, %v0)

outputs [%v12, %v12, %v13]
)";

// Repeats: carried, invariant and iterated arguments, several results, none, and repeats
// nested in bodies.
const char* const repeat_model = R"(tiles 2

input %v0 "x": host [4, 4] F16 row_sharded
input %v1 "p": parameter [4, 4] F16 replicated
input %v2 "q": parameter [4, 4] F16 replicated

sequence @s0 "s" = [%v1, %v2]
%v9, %v10 = repeat 2 carried [%v3 = %v0, %v4 = %v0] invariants [%v5 = %v1] iterated [%v6 in @s0] {
  %v7 = gemm(%v3, %v6)  # [4, 4]
  %v8 = add(%v7, %v5)  # [4, 4]
  yield [%v8, %v4]
}  # [4, 4], [4, 4]
repeat 1 invariants [%v11 = %v9] {
  yield []
}
%v19 = repeat 2 carried [%v12 = %v9] iterated [%v13 in @s0] {
  %v18 = repeat 2 carried [%v14 = %v12] invariants [%v15 = %v13] {
    %v16 = gemm(%v14, %v15)  # [4, 4]
    %v17: [2] = operation gelu(%v16)
    yield [%v16]
  }  # [4, 4]
  yield [%v18]
}  # [4, 4]

outputs [%v19, %v10]
)";

// Both texts must come back byte for byte, spacing and the trailing shape comments included. Any
// change to how the printer lays out text has to be made in these strings too.
TEST(RoundTrip, CanonicalTextsPrintBackUnchanged) {
  for (const char* text : {flat_model, repeat_model}) {
    SCOPED_TRACE(text);
    const auto parsed = parse_model(text);
    ASSERT_TRUE(HasValue(parsed));
    EXPECT_EQ(print_model(*parsed), text);
  }
}

// The named layouts in flat_model carry no tile count, so the reader builds them for the model's
// "tiles 4". For example, amp_right(16) becomes Layout::amp_right(16, 4).
TEST(RoundTrip, ReadsFormatsAndNamesExactly) {
  const auto parsed = parse_model(flat_model);
  ASSERT_TRUE(HasValue(parsed));
  const mid::LoweringConfig& config = parsed->config;
  EXPECT_EQ(config.tile_count, 4U);
  EXPECT_EQ(config.kernel_candidates, mid::default_kernel_candidates(4));
  using mid::Precision;
  // Uses at(), which throws for an input with no format, so the unformatted input 8 is checked
  // with contains() instead.
  const auto format = [&](std::uint32_t value) { return config.inputs.at(ValueId{value}); };
  EXPECT_EQ(format(0), (mid::TensorFormat{Precision::F16{}, mid::Layout::row_sharded(4)}));
  EXPECT_EQ(format(1), (mid::TensorFormat{Precision::F8F143{-3}, mid::Layout::amp_right(16, 4)}));
  EXPECT_EQ(format(2), (mid::TensorFormat{Precision::F8F143{127}, mid::Layout::amp_left(8, 4)}));
  EXPECT_EQ(format(3).layout, mid::Layout::head_sharded(4));
  EXPECT_EQ(format(4).layout, mid::Layout::amp_output(4));
  // The name "replicated" reads as a row-major layout with a replicated tiling.
  EXPECT_EQ(format(5).layout, mid::Layout::row_major(mid::TensorTiling::replicated(4)));
  // The full form {tiles 4 replicas 2 [FromStart(1) x2 block 4 Zero]} maps field by field onto
  // TensorTiling{4, 2, {{axis, 2, 4, Zero}}}, with the element order before it and the memory
  // class after it.
  EXPECT_EQ(format(6).layout,
            (mid::Layout{mid::ElementOrder::RowMajor{},
                         mid::TensorTiling{4, 2, {{mid::TensorAxis::FromStart{1}, 2, 4,
                                                   mid::Padding::Zero}}},
                         mid::MemoryClass::Vorn21Interleaved}));
  EXPECT_EQ(format(7),
            (mid::TensorFormat{
                Precision::F8F143{-128},
                mid::Layout{mid::ElementOrder::Amp{mid::AmpOrder::Right},
                            mid::TensorTiling{4,
                                              1,
                                              {{mid::TensorAxis::FromEnd{1}, 4, 1,
                                                mid::Padding::Reject},
                                               {mid::TensorAxis::FromStart{0}, 1, 16,
                                                mid::Padding::Zero}}},
                            mid::MemoryClass::Vorn21Standard}}));
  // An input written without a precision or layout gets no entry in config.inputs.
  EXPECT_FALSE(config.inputs.contains(ValueId{8}));
  // The escapes \", \\, \t, \n, \x01 and \xFF come back as single bytes, and the literal é is kept
  // as its two UTF-8 bytes.
  EXPECT_EQ(parsed->graph.inputs()[9].name, "\"quoted\" \\ tab\t line\n byte\x01\xFF \xC3\xA9");
  EXPECT_EQ(parsed->graph.inputs()[9].kind, graph::GraphInputKind::Parameter);
  // The empty sequence @s0 reads as an empty value list.
  EXPECT_EQ(parsed->graph.sequences()[0].values, std::vector<ValueId>{});
  // Index 4 counts gemm, gelu, add and flash_attention before the two-operand gelu. That odd arity
  // is kept as written.
  EXPECT_EQ(parsed->graph.operations()[4].inputs, (std::vector<ValueId>{ValueId{10}, ValueId{11}}));
}

// repeat_model has three top-level operations: the first repeat, the empty repeat and the outer
// repeat. Their body operations are numbered before them, so the outer repeat gets id 7 while its
// inner repeat is 6 and that repeat's body holds 4 and 5.
TEST(RoundTrip, NumbersNestedRepeatsAsTheBuilderNumbersRepeats) {
  const auto parsed = parse_model(repeat_model);
  ASSERT_TRUE(HasValue(parsed));
  const graph::ComputeGraph& graph = parsed->graph;
  ASSERT_EQ(graph.operations().size(), 3U);
  // Body operations first, then the repeat; arguments, then the body, then the results.
  const graph::Operation& outer = graph.operations()[2];
  EXPECT_EQ(outer.id, OperationId{7});
  // The iterated input appears only as a sequence id, so the repeat's inputs hold just the carried
  // %v9. Its body arguments are %v12 (carried) and %v13 (iterated).
  EXPECT_EQ(outer.inputs, std::vector<ValueId>{ValueId{9}});
  EXPECT_EQ(outer.results, std::vector<ValueId>{ValueId{19}});
  const graph::Repeat& repeat = *outer.kind.get_if<graph::Repeat>();
  EXPECT_EQ(repeat.iterated_inputs, std::vector<graph::ValueSequenceId>{{0}});
  EXPECT_EQ(repeat.body.arguments, (std::vector<ValueId>{ValueId{12}, ValueId{13}}));
  EXPECT_EQ(repeat.body.yields, std::vector<ValueId>{ValueId{18}});
  ASSERT_EQ(repeat.body.operations.size(), 1U);
  const graph::Operation& inner = repeat.body.operations[0];
  EXPECT_EQ(inner.id, OperationId{6});
  // The inner repeat reads the enclosing body's arguments, the carried %v12 and the invariant
  // bound to %v13.
  EXPECT_EQ(inner.inputs, (std::vector<ValueId>{ValueId{12}, ValueId{13}}));
  const graph::Repeat& nested = *inner.kind.get_if<graph::Repeat>();
  EXPECT_EQ(nested.count, 2U);
  EXPECT_EQ(nested.carried_inputs, 1U);
  EXPECT_EQ(nested.invariant_inputs, 1U);
  EXPECT_EQ(nested.body.arguments, (std::vector<ValueId>{ValueId{14}, ValueId{15}}));
  EXPECT_EQ(nested.body.operations,
            (std::vector<graph::Operation>{
                {OperationId{4}, {ValueId{14}, ValueId{15}}, {ValueId{16}}, graph::OperationKind::Gemm{}},
                {OperationId{5}, {ValueId{16}}, {ValueId{17}}, graph::OperationKind::Gelu{}}}));
  // A body's shape map holds its own arguments and the results of its own operations only. The
  // nested body has 14 and 15 plus 16 and 17, which makes 4. The outer body has 12, 13 and 18,
  // which makes 3, because the inner body's values are not repeated there.
  EXPECT_EQ(nested.body.value_shapes.size(), 4U);
  EXPECT_EQ(repeat.body.value_shapes.size(), 3U);
  // The numbers reserved for the hand-built body are exactly the ones it uses.
  EXPECT_EQ(graph.next_value(), 20U);
  EXPECT_EQ(graph.next_operation(), 8U);
}

// The graph of the README's tour, built with the builder.
std::expected<Model, graph::GraphError> tour() {
  // The builder numbers as it goes: x, w0 and w1 are 0 to 2, the repeat's carried and iterated
  // arguments are 3 and 4, and its body results are 5 and 6. The repeat result is 7, matching the
  // expected text below.
  Model model;
  model.config = mid::LoweringConfig(4);
  graph::ComputeGraph& graph = model.graph;
  VORN_TRY(const ValueId x, graph.host_input("x", {8, 64}));
  VORN_TRY(const ValueId w0, graph.parameter("w0", {64, 64}));
  VORN_TRY(const ValueId w1, graph.parameter("w1", {64, 64}));
  VORN_TRY(const graph::ValueSequenceId weights, graph.value_sequence("weights", {w0, w1}));
  VORN_TRY(const std::vector<ValueId> results,
           graph.repeat(2, {x}, {}, {weights},
                        [](graph::RegionBuilder& body, const graph::RepeatArguments& args)
                            -> std::expected<std::vector<ValueId>, graph::GraphError> {
                          VORN_TRY(const ValueId product,
                                   body.gemm(args.carried[0], args.iterated[0]));
                          VORN_TRY(const ValueId activated, body.gelu(product));
                          return std::vector<ValueId>{activated};
                        }));
  VORN_TRY_VOID(graph.set_outputs(results));
  const mid::TensorFormat rows{mid::Precision::F16{}, mid::Layout::row_sharded(4)};
  // Only x and w0 get formats, so w1 prints with no precision or layout. Each with_input takes the
  // moved config and returns the updated one.
  model.config = std::move(model.config).with_input(x, rows).with_input(w0, rows);
  return model;
}

// The text must match exactly, and reading it back must give the identical graph, numbers and
// counters included, and an equal config. This holds only if reader and builder number values in
// the same order.
TEST(RoundTrip, ABuiltGraphPrintsAsTheTextThatBuildsIt) {
  const auto built = tour();
  ASSERT_TRUE(HasValue(built));
  const std::string text = print_model(*built);
  EXPECT_EQ(text, R"(tiles 4

input %v0 "x": host [8, 64] F16 row_sharded
input %v1 "w0": parameter [64, 64] F16 row_sharded
input %v2 "w1": parameter [64, 64]

sequence @s0 "weights" = [%v1, %v2]
%v7 = repeat 2 carried [%v3 = %v0] iterated [%v4 in @s0] {
  %v5 = gemm(%v3, %v4)  # [8, 64]
  %v6 = gelu(%v5)  # [8, 64]
  yield [%v6]
}  # [8, 64]

outputs [%v7]
)");
  const auto parsed = parse_model(text);
  ASSERT_TRUE(HasValue(parsed));
  EXPECT_TRUE(testing::SameGraph(built->graph, parsed->graph));
  EXPECT_EQ(built->config, parsed->config);
}

// Each case is a non-canonical spelling together with its one canonical printing.
TEST(RoundTrip, OtherSpellingsPrintCanonically) {
  struct Case {
    const char* name;
    const char* text;
    const char* canonical;
  };
  // Printing renames values to %vN by definition order and drops comments and carriage returns. It
  // writes a layout whose count equals the tile count by its short name, such as row_sharded(2) as
  // row_sharded. It puts inputs before sequences and sequences before operations, as with input b
  // after gelu becoming %v1, and omits empty argument lists. A full layout equal to amp_left(16)
  // for two tiles prints as that constructor, and a model with no outputs still prints "outputs
  // []".
  const Case cases[] = {
      {"names, comments, blank lines, CRLF and an implicit tile count written out",
       "# a model\r\n\r\ntiles 2   # two tiles\r\ninput %in \"in\": host [4, 4] F16 "
       "row_sharded(2)\r\n\r\n%out = gelu(%in)\r\noutputs [%out]",
       "tiles 2\n\ninput %v0 \"in\": host [4, 4] F16 row_sharded\n\n%v1 = gelu(%v0)  # [4, "
       "4]\n\noutputs [%v1]\n"},
      {"a layout in full that a constructor makes, and no outputs",
       "tiles 2\ninput %a \"a\": host [4, 16] F32 Amp(Left) Vorn21Standard {tiles 2 replicas 1 "
       "[FromEnd(2) x2 block 1 Reject, FromEnd(1) x1 block 16 Zero]}\n",
       "tiles 2\n\ninput %v0 \"a\": host [4, 16] F32 amp_left(16)\n\noutputs []\n"},
      {"an explicit shape that inference gives",
       "tiles 1\ninput %a \"a\": host [2, 3]\n%r: [2, 3] = operation gelu(%a)\noutputs [%r]\n",
       "tiles 1\n\ninput %v0 \"a\": host [2, 3]\n\n%v1 = gelu(%v0)  # [2, 3]\n\noutputs [%v1]\n"},
      {"a sequence written late and an input after an operation",
       "tiles 1\ninput %a \"a\": host [2]\n%g = gelu(%a)\ninput %b \"b\": host [2]\n"
       "%h = add(%g, %b)\nsequence @late \"late\" = [%a]\noutputs [%h]\n",
       "tiles 1\n\ninput %v0 \"a\": host [2]\ninput %v1 \"b\": host [2]\n\nsequence @s0 \"late\" = "
       "[%v0]\n%v2 = gelu(%v0)  # [2]\n%v3 = add(%v2, %v1)  # [2]\n\noutputs [%v3]\n"},
      {"empty argument lists and a body with blank lines",
       "tiles 1\ninput %a \"a\": host [2]\n%r = repeat 1 carried [%c = %a] invariants [] "
       "iterated [] {\n\n  # nothing\n  yield [%c]\n\n}\noutputs [%r]\n",
       "tiles 1\n\ninput %v0 \"a\": host [2]\n\n%v2 = repeat 1 carried [%v1 = %v0] {\n  yield "
       "[%v1]\n}  # [2]\n\noutputs [%v2]\n"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const auto parsed = parse_model(c.text);
    ASSERT_TRUE(HasValue(parsed));
    EXPECT_EQ(print_model(*parsed), c.canonical);
  }
}

TEST(RoundTrip, TheReaderMayReplaceTheTileCount) {
  const char* text = "tiles 4\ninput %x \"x\": host [8, 8] F16 amp_left(16)\noutputs [%x]\n";
  // ParseOptions{2} overrides the text's "tiles 4". Named layouts are then built for two tiles,
  // and the printed text says "tiles 2".
  const auto parsed = parse_model(text, ParseOptions{2});
  ASSERT_TRUE(HasValue(parsed));
  EXPECT_EQ(parsed->config.tile_count, 2U);
  EXPECT_EQ(parsed->config.inputs.at(ValueId{0}).layout, mid::Layout::amp_left(16, 2));
  EXPECT_EQ(print_model(*parsed),
            "tiles 2\n\ninput %v0 \"x\": host [8, 8] F16 amp_left(16)\n\noutputs [%v0]\n");
}

TEST(RoundTrip, WritesLayoutsOfOtherTileCountsWithTheirCount) {
  // Such a model does not read back (its layouts do not fit its tile count), but its text
  // says what it holds.
  Model model;
  // The layouts below are built for four tiles in a two-tile model. The printer writes their count
  // explicitly, as amp_right(8, 4), instead of the short name used when the counts agree.
  model.config = mid::LoweringConfig(2);
  // The builder's results are dereferenced unchecked, so these inputs must be accepted.
  const ValueId x = *model.graph.host_input("x", {8, 8});
  const ValueId y = *model.graph.host_input("y", {8, 8});
  model.config = std::move(model.config)
                     .with_input(x, {mid::Precision::F16{}, mid::Layout::amp_right(8, 4)})
                     .with_input(y, {mid::Precision::F16{}, mid::Layout::row_sharded(4)});
  EXPECT_EQ(print_model(model),
            "tiles 2\n\ninput %v0 \"x\": host [8, 8] F16 amp_right(8, 4)\ninput %v1 \"y\": host "
            "[8, 8] F16 row_sharded(4)\n\noutputs []\n");
}

}  // namespace
}  // namespace vorn::codegen::model
