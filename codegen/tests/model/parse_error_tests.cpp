// Bad model texts: each stops at the right line and column with a message that says what was
// expected; builder and layout errors come through unchanged at their statement.
#include <gtest/gtest.h>

#include <string>

#include "support/expected_matchers.hpp"
#include "vorn/codegen/graph.hpp"
#include "vorn/codegen/model.hpp"
#include "vorn/support/print.hpp"

namespace vorn::codegen::model {
namespace {

using graph::GraphError;
using vorn::testing::FailsWith;

struct Case {
  const char* name;
  std::string text;
  std::size_t line;
  std::size_t column;
  ParseProblem problem;
};

// The half-open range [begin, end) lets each test pass its own table of any length. SCOPED_TRACE
// names the failing case.
void expect_errors(const Case* begin, const Case* end) {
  for (const Case* c = begin; c != end; ++c) {
    SCOPED_TRACE(c->name);
    EXPECT_TRUE(FailsWith(parse_model(c->text), ParseError{c->line, c->column, c->problem}));
  }
}

// These three helpers wrap each kind in ParseProblem, so a table entry states only the inner
// error.
ParseProblem invalid(const char* message) { return ParseProblem::Invalid{message}; }
ParseProblem rejected(GraphError error) { return error; }
ParseProblem misfit(mid::LayoutError error) { return error; }

// The inputs most cases build on: x [4, 8] and y [8, 4], over one tile.
const std::string prelude = "tiles 1\ninput %x \"x\": host [4, 8]\ninput %y \"y\": host [8, 4]\n";

TEST(ParseErrors, TextAndNumbers) {
  const Case cases[] = {
      {"empty text", "", 1, 1, invalid("the model is empty: expected 'tiles' and the tile count")},
      {"only comments", "# nothing\n\n", 3, 1,
       invalid("the model is empty: expected 'tiles' and the tile count")},
      {"no tile count first", "input %x \"x\": host [1]\n", 1, 1,
       invalid("expected 'tiles' and the tile count, found 'input'")},
      {"tile count 0", "tiles 0\n", 1, 7, invalid("expected a tile count from 1 to 65535, found 0")},
      {"tile count too large", "tiles 65536\n", 1, 7,
       invalid("expected a tile count from 1 to 65535, found 65536")},
      {"a number longer than 64 bits", "tiles 123456789012345678901234567890\n", 1, 7,
       invalid("expected a tile count from 1 to 65535, found 123456789012345678901234567890")},
      {"an extent beyond 32 bits", "tiles 1\ninput %x \"x\": host [2, 4294967296]\n", 2, 24,
       invalid("expected an extent from 0 to 4294967295, found 4294967296")},
      {"a repeat count beyond 32 bits", prelude + "%r = repeat 4294967296 carried [%c = %x] {\n", 4,
       13, invalid("expected a repeat count from 0 to 4294967295, found 4294967296")},
      {"a scale exponent below -128", "tiles 1\ninput %x \"x\": host [1] F8F143(-129) replicated\n",
       2, 31, invalid("expected a scale exponent from -128 to 127, found -129")},
      {"a scale exponent above 127", "tiles 1\ninput %x \"x\": host [1] F8F143(128) replicated\n",
       2, 31, invalid("expected a scale exponent from -128 to 127, found 128")},
      {"a truncated UTF-8 sequence", "tiles 1\n# caf\xC3\n", 2, 6, invalid("invalid UTF-8 byte 0xC3")},
      {"an overlong encoding", "tiles 1 # \xC0\x80\n", 1, 11, invalid("invalid UTF-8 byte 0xC0")},
      {"an encoded surrogate", "tiles 1\ninput %x \"\xED\xA0\x80\": host [1]\n", 2, 11,
       invalid("invalid UTF-8 byte 0xED")},
      {"a stray continuation byte after a character", "tiles 1 # \xC3\xA9\xA9\n", 1, 12,
       invalid("invalid UTF-8 byte 0xA9")},
      {"a control character", "tiles 1\a\n", 1, 8, invalid("unexpected control character U+0007")},
      {"a NUL byte", std::string("tiles 1\n\0", 9), 2, 1,
       invalid("unexpected control character U+0000")},
      {"an unexpected character", "tiles 1\n$x\n", 2, 1, invalid("unexpected character '$'")},
      {"a letter outside a string", "tiles 1\n\xC3\xA9\n", 2, 1, invalid("unexpected character U+00E9")},
      {"a column after wide characters", "tiles 1\ninput %x \"\xC3\xA9\xE2\x82\xAC\": host [1] ?\n",
       2, 25, invalid("unexpected character '?'")},
      {"a sigil without a name", "tiles 1\n% = gelu()\n", 2, 1, invalid("expected a name after '%'")},
      {"an unterminated string", "tiles 1\ninput %x \"x: host [1]\n", 2, 10,
       invalid("unterminated string")},
      {"an unknown escape", "tiles 1\ninput %x \"a\\qb\": host [1]\n", 2, 12,
       invalid("unknown escape in a string: expected \\\", \\\\, \\n, \\t, \\r or \\x and two "
               "hexadecimal digits")},
      {"a short hexadecimal escape", "tiles 1\ninput %x \"\\x4\": host [1]\n", 2, 11,
       invalid("unknown escape in a string: expected \\\", \\\\, \\n, \\t, \\r or \\x and two "
               "hexadecimal digits")},
      {"more on the tiles line", "tiles 1 2\n", 1, 9, invalid("expected end of line, found 2")},
  };
  expect_errors(std::begin(cases), std::end(cases));
}

TEST(ParseErrors, StatementsAndNames) {
  // Statement errors point at column 1 of the statement. Name errors point at the name itself:
  // column 15 for %z, and column 10 for the second @s.
  const Case cases[] = {
      {"an unknown statement", prelude + "print %x\n", 4, 1,
       invalid("expected a statement: input, sequence, an operation such as '%r = gemm(%a, "
               "%b)', repeat or outputs, found 'print'")},
      {"a second tile count", prelude + "tiles 2\n", 4, 1,
       invalid("the tile count is given once, at the start of the model")},
      {"a yield at the top level", prelude + "yield [%x]\n", 4, 1,
       invalid("'yield' outside a repeat body")},
      {"an unknown value", prelude + "%r = gemm(%x, %z)\n", 4, 15, invalid("unknown value %z")},
      {"an unknown sequence", prelude + "%r = repeat 1 carried [%c = %x] iterated [%i in @w] {\n",
       4, 49, invalid("unknown sequence @w")},
      {"a value defined twice", prelude + "%x = gelu(%y)\n", 4, 1,
       invalid("%x is already defined on line 2")},
      {"a sequence defined twice",
       prelude + "sequence @s \"s\" = [%x]\nsequence @s \"t\" = [%x]\n", 5, 10,
       invalid("@s is already defined on line 4")},
      {"a value used before it is defined", prelude + "%a = gelu(%a)\n", 4, 11,
       invalid("unknown value %a")},
      {"an outer value inside a body",
       prelude + "%r = repeat 1 carried [%c = %x] {\n  %g = gemm(%c, %y)\n  yield [%g]\n}\n", 5, 17,
       invalid("%y is defined outside this repeat body, which sees only its arguments and its "
               "own values")},
      {"an unknown input kind", "tiles 1\ninput %x \"x\": device [1]\n", 2, 15,
       invalid("expected 'host' or 'parameter', found 'device'")},
      {"an input without a quoted name", "tiles 1\ninput %x x: host [1]\n", 2, 10,
       invalid("expected the input's name in double quotes, found 'x'")},
      {"an unknown operation", prelude + "%r = matmul(%x, %y)\n", 4, 6,
       invalid("expected an operation: gemm, gelu, add, flash_attention, operation or repeat, "
               "found 'matmul'")},
      {"an operation without its result's name", prelude + "gelu(%x)\n", 4, 1,
       invalid("gelu has one result, which needs a name, as in '%r = gelu(...)'")},
      {"two names for one result", prelude + "%a, %b = gelu(%x)\n", 4, 1,
       invalid("gelu has one result, which needs a name, as in '%r = gelu(...)'")},
      {"a shape for an inferred result", prelude + "%r: [4, 8] = gelu(%x)\n", 4, 1,
       invalid("the shape of %r is inferred; result shapes are given only with 'operation'")},
      {"an explicit result without a shape", prelude + "%a: [1], %b = operation add(%x)\n", 4,
       10,
       invalid("expected ':' and the shape of %b: the results of 'operation' are given with "
               "their shapes")},
      {"an unknown explicit kind", prelude + "operation repeat(%x)\n", 4, 11,
       invalid("expected an operation kind: gemm, gelu, add or flash_attention, found 'repeat'")},
      {"an unclosed operand list", prelude + "%r = gemm(%x %y)\n", 4, 14,
       invalid("expected ',' or ')', found '%y'")},
      {"a missing result after a comma", prelude + "%a, = gelu(%x)\n", 4, 5,
       invalid("expected a result such as %r, found '='")},
      {"outputs given twice", prelude + "outputs [%x]\n\noutputs [%y]\n", 6, 1,
       invalid("the outputs are already given on line 4")},
  };
  expect_errors(std::begin(cases), std::end(cases));
}

TEST(ParseErrors, Repeats) {
  // Repeat clauses must come in the order carried, invariants, iterated. In the out-of-order case,
  // the error points at 'carried' (column 36), which follows invariants.
  const Case cases[] = {
      {"results that do not match the carried values",
       prelude + "%a, %b = repeat 1 carried [%c = %x] {\n  yield [%c]\n}\n", 4, 1,
       invalid("the repeat carries 1 value, so it has 1 result, but 2 results named")},
      {"a shape on a repeat's result", prelude + "%a: [4, 8] = repeat 1 carried [%c = %x] {\n", 4,
       1,
       invalid("the results of a repeat have the shapes of its carried values; remove the shape "
               "of %a")},
      {"clauses out of order",
       prelude + "%a = repeat 1 invariants [%i = %y] carried [%c = %x] {\n", 4, 36,
       invalid("expected carried, invariants, iterated or '{' and the repeat's body, found "
               "'carried'")},
      {"an iterated argument bound with '='",
       prelude + "sequence @s \"s\" = [%y]\nrepeat 1 iterated [%i = @s] {\n", 5, 23,
       invalid("expected 'in', found '='")},
      {"an input statement in a body", prelude + "repeat 1 {\n  input %z \"z\": host [1]\n", 5, 3,
       invalid("only operations, repeats and 'yield' may appear in a repeat body")},
      {"a body without a yield", prelude + "repeat 1 {\n}\n", 5, 1,
       invalid("expected an operation, a repeat or 'yield' and the values the body yields, "
               "found '}'")},
      {"a body that never ends", prelude + "%r = repeat 1 carried [%c = %x] {\n  %g = gelu(%c)\n",
       6, 1,
       invalid("expected an operation, a repeat or 'yield' and the values the body yields, "
               "found end of file")},
      {"a statement after the yield", prelude + "repeat 1 {\n  yield []\n  %g = gelu()\n}\n", 6, 3,
       invalid("expected '}' after the yield, found '%g'")},
      {"a value of the body outside it",
       prelude + "%r = repeat 1 carried [%c = %x] {\n  yield [%c]\n}\noutputs [%c]\n", 7, 10,
       invalid("unknown value %c")},
  };
  expect_errors(std::begin(cases), std::end(cases));
}

TEST(ParseErrors, NestingDeeperThanTheLimitStopsAtTheFirstRepeatTooDeep) {
  // Builds depth nested repeats with no inputs. Level k is indented indent·k spaces, and the
  // yields and braces are closed in reverse.
  const auto nest = [](std::size_t depth, std::size_t indent = 2) {
    std::string text = "tiles 1\n";
    for (std::size_t level = 0; level < depth; ++level) {
      text += std::string(indent * level, ' ') + "repeat 1 {\n";
    }
    // level-- > 0 counts down from depth - 1 to 0 without the unsigned counter wrapping below
    // zero.
    for (std::size_t level = depth; level-- > 0;) {
      text += std::string(indent * (level + 1), ' ') + "yield []\n" +
              std::string(indent * level, ' ') + "}\n";
    }
    return text + "outputs []\n";
  };
  const std::size_t limit = graph::max_repeat_nesting;
  const auto deepest = parse_model(nest(limit));
  ASSERT_TRUE(vorn::testing::HasValue(deepest));
  // The printer's canonical form adds a blank line after "tiles 1\n", whose 8 characters put the
  // insertion at index 8, and another before "outputs". Otherwise the parsed model prints back
  // exactly as nested.
  std::string canonical = nest(limit);
  canonical.insert(canonical.find("outputs"), "\n");
  EXPECT_EQ(print_model(*deepest), canonical.insert(8, "\n"));
  EXPECT_TRUE(FailsWith(parse_model(nest(limit + 1)),
                        ParseError{limit + 2, 2 * limit + 1,
                                   invalid("repeats nest deeper than 256 levels")}));
  // A text nested far deeper still stops there, without recursing further.
  EXPECT_TRUE(FailsWith(parse_model(nest(100 * limit, 0)),
                        ParseError{limit + 2, 1, invalid("repeats nest deeper than 256 levels")}));
}

TEST(ParseErrors, BuilderRulesAreReportedAtTheirStatement) {
  // Adds parameter %p and the two-entry sequence @two, so a repeat of count 3 finds @two too
  // short.
  const std::string sequences = prelude + "input %p \"p\": parameter [4, 8]\nsequence @two \"two\" = [%x, %p]\n";
  const Case cases[] = {
      {"an empty input name", "tiles 1\n\ninput %x \"\": host [1]\n", 3, 1, rejected(GraphError::EmptyName{})},
      {"an empty sequence name", prelude + "  sequence @s \"\" = [%x]\n", 4, 3,
       rejected(GraphError::EmptyName{})},
      {"sequence entries of two shapes", prelude + "sequence @s \"s\" = [%x, %x, %y]\n", 4, 1,
       rejected(GraphError::SequenceShape{2})},
      {"a product of mismatched shapes", prelude + "%r = gemm(%x, %x)\n", 4, 1,
       rejected(GraphError::InvalidShape{"GEMM inner dimensions do not match"})},
      {"an operation without operands", prelude + "%r = gelu()\n", 4, 1,
       rejected(GraphError::InvalidShape{"wrong input arity"})},
      {"a repeat of count 0", prelude + "%r = repeat 0 carried [%c = %x] {\n  yield [%c]\n}\n", 4,
       1, rejected(GraphError::EmptyRepeat{})},
      {"a sequence shorter than the count",
       sequences + "%r = repeat 3 carried [%c = %x] iterated [%i in @two] {\n  yield [%c]\n}\n", 6,
       1, rejected(GraphError::ShortSequence{{0}, 2, 3})},
      {"a failing body statement",
       prelude + "%r = repeat 2 carried [%c = %x] {\n  %g = gelu(%c)\n  %h = gemm(%g, %g)\n  "
                 "yield [%h]\n}\n",
       6, 3, rejected(GraphError::InvalidShape{"GEMM inner dimensions do not match"})},
      {"a yield of another count",
       prelude + "%r = repeat 1 carried [%c = %x] {\n  yield [%c, %c]\n}\n", 5, 3,
       rejected(GraphError::YieldArity{1, 2})},
      {"a yield of another shape",
       prelude + "%r = repeat 1 carried [%c = %x] invariants [%i = %y] {\n  yield [%i]\n}\n", 5,
       3, rejected(GraphError::YieldShape{0})},
  };
  expect_errors(std::begin(cases), std::end(cases));
}

TEST(ParseErrors, BuilderRulesInNestedRepeatsAreTheBuildersToo) {
  // Nested repeats are built by hand; they report what the builder's repeat would.
  const std::string outer = prelude +
                            "input %p \"p\": parameter [4, 8]\nsequence @two \"two\" = [%x, %p]\n"
                            "%r = repeat 1 carried [%c = %x] invariants [%w = %y] {\n";
  const std::string close = "  yield [%c]\n}\n";
  const Case cases[] = {
      {"count 0", outer + "  %n = repeat 0 carried [%d = %c] {\n    yield [%d]\n  }\n" + close, 7,
       3, rejected(GraphError::EmptyRepeat{})},
      {"a short sequence", outer + "  repeat 3 iterated [%i in @two] {\n    yield []\n  }\n" + close,
       7, 3, rejected(GraphError::ShortSequence{{0}, 2, 3})},
      {"a failing statement two levels down",
       outer + "  %n = repeat 1 carried [%d = %c] {\n    %g = gemm(%d, %d)\n    yield [%g]\n  }\n" +
           close,
       8, 5, rejected(GraphError::InvalidShape{"GEMM inner dimensions do not match"})},
      {"a yield of another count",
       outer + "  %n = repeat 1 carried [%d = %c] {\n    yield []\n  }\n" + close, 8, 5,
       rejected(GraphError::YieldArity{1, 0})},
      {"a yield of another shape",
       outer + "  %n = repeat 1 carried [%d = %c] invariants [%v = %w] {\n    yield [%v]\n  }\n" +
           close,
       8, 5, rejected(GraphError::YieldShape{0})},
  };
  expect_errors(std::begin(cases), std::end(cases));
}

TEST(ParseErrors, LayoutsThatDoNotFitTheirInput) {
  // Layout misfits are placed at the start of the layout: column 28 for row_sharded after "F16 ",
  // and columns 29 and 31 in the other cases.
  const Case cases[] = {
      {"an axis the shape lacks", "tiles 2\ninput %x \"x\": host [8] F16 row_sharded\n", 2, 28,
       misfit(mid::LayoutError::AxisOutOfRange{mid::TensorAxis::FromEnd{2}, 1})},
      {"an extent that is no whole number of blocks",
       "tiles 1\ninput %x \"x\": host [10] F32 RowMajor Vorn21Standard {tiles 1 replicas 1 "
       "[FromEnd(1) x1 block 4 Reject]}\n",
       2, 29, misfit(mid::LayoutError::IndivisibleAxis{0, 10, 4})},
      {"replicas and partitions that miss the tile count",
       "tiles 2\ninput %x \"x\": host [4] F32 RowMajor Vorn21Standard {tiles 2 replicas 1 []}\n",
       2, 28, misfit(mid::LayoutError::TileCountMismatch{2, 1})},
      {"an inner block of 0", "tiles 1\ninput %x \"x\": host [4, 4] F16 amp_left(0)\n", 2, 31,
       misfit(mid::LayoutError::EmptyAxisTiling{})},
      {"a layout over other tiles than the model's",
       "tiles 2\ninput %x \"x\": host [8, 8] F16 row_sharded(4)\n", 2, 31,
       invalid("the layout spreads over 4 tiles, but the model has 2 tiles")},
      {"an unknown layout", "tiles 2\ninput %x \"x\": host [8, 8] F16 col_sharded\n", 2, 31,
       invalid("expected a layout: row_sharded, head_sharded, replicated, amp_left, amp_right, "
               "amp_output, or RowMajor or Amp(...) with a memory class and a tiling, found "
               "'col_sharded'")},
      {"an unknown precision", "tiles 2\ninput %x \"x\": host [8, 8] BF16 replicated\n", 2, 27,
       invalid("expected end of line or a precision: F8F143(scale), F16 or F32, found 'BF16'")},
      {"a partition count without its x",
       "tiles 1\ninput %x \"x\": host [4] F32 RowMajor Vorn21Standard {tiles 1 replicas 1 "
       "[FromEnd(1) 1 block 1 Reject]}\n",
       2, 84,
       invalid("expected 'x' and a partition count from 0 to 65535, as in x4, found 1")},
      {"a partition count beyond 16 bits",
       "tiles 1\ninput %x \"x\": host [4] F32 RowMajor Vorn21Standard {tiles 1 replicas 1 "
       "[FromEnd(1) x65536 block 1 Reject]}\n",
       2, 84,
       invalid("expected 'x' and a partition count from 0 to 65535, as in x4, found 'x65536'")},
      {"an unknown memory class",
       "tiles 1\ninput %x \"x\": host [4] F32 RowMajor Vorn21Fast {tiles 1 replicas 1 []}\n", 2,
       37, invalid("expected a memory class: Vorn21Standard or Vorn21Interleaved, found 'Vorn21Fast'")},
  };
  expect_errors(std::begin(cases), std::end(cases));
}

TEST(ParseErrors, TheReplacedTileCountMustNotBeZero) {
  // ParseOptions replaces the text's tile count, and 0 is refused at 1:1 before the text's own
  // count is read.
  EXPECT_TRUE(FailsWith(parse_model("tiles 2\n", ParseOptions{0}),
                        ParseError{1, 1, invalid("the tile count to read with must be at least 1")}));
}

TEST(ParseErrors, RenderWithTheirPlace) {
  const auto failed = parse_model(prelude + "%r = gemm(%x, %x)\n");
  ASSERT_FALSE(failed.has_value());
  // to_string puts line:column: before the message. For builder problems, the message adds a
  // phrase before the GraphError rendering.
  EXPECT_EQ(to_string(failed.error()),
            "4:1: the graph builder rejects this statement: InvalidShape(\"GEMM inner dimensions "
            "do not match\")");
  // to_text of the problem alone shows the variant alternative's name, Graph or Invalid, around
  // its contents.
  EXPECT_EQ(vorn::support::to_text(failed.error().problem),
            "Graph(InvalidShape(\"GEMM inner dimensions do not match\"))");
  const ParseError layout{2, 25, misfit(mid::LayoutError::DuplicateAxis{1})};
  // message() leaves out the place and, for layout problems, puts its own phrase before the
  // LayoutError rendering.
  EXPECT_EQ(layout.message(), "the layout does not fit the input's shape: DuplicateAxis(1)");
  const ParseError text{1, 7, invalid("expected a tile count from 1 to 65535, found 0")};
  EXPECT_EQ(to_string(text), "1:7: expected a tile count from 1 to 65535, found 0");
  EXPECT_EQ(vorn::support::to_text(text.problem),
            "Invalid(\"expected a tile count from 1 to 65535, found 0\")");
}

}  // namespace
}  // namespace vorn::codegen::model
