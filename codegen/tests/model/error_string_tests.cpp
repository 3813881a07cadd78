// Every stage's error renders as a std::string through its umbrella header, as operator<< does.
#include <gtest/gtest.h>

#include <string>

#include "vorn/codegen/emit.hpp"
#include "vorn/codegen/graph.hpp"
#include "vorn/codegen/low.hpp"
#include "vorn/codegen/mid.hpp"
#include "vorn/exchange/exchange.hpp"
#include "vorn/support/print.hpp"

namespace vorn::codegen {
namespace {

// Checks that each stage's error type renders through to_string to the expected text and to the
// same text as support::to_text. The cases cover graph, layout, lowering, low-lowering, codegen
// and exchange errors, including errors wrapped in another stage's error, whose rendering nests
// the inner error in parentheses under the name of the wrapping alternative. An unqualified
// to_string is used, so each error's namespace must supply one.
template <class Error>
void expect_string(const Error& error, const std::string& text) {
  EXPECT_EQ(to_string(error), text);  // found by argument-dependent lookup
  EXPECT_EQ(to_string(error), support::to_text(error));
}

TEST(ErrorStrings, MatchTheStreamRenderings) {
  expect_string(graph::GraphError(graph::GraphError::UnknownValue{graph::ValueId{4}}),
                "UnknownValue(v4)");
  expect_string(mid::LayoutError(mid::LayoutError::DuplicateAxis{1}), "DuplicateAxis(1)");
  expect_string(mid::LoweringError(mid::LoweringError::NoCandidate{graph::OperationId{3}}),
                "NoCandidate(op3)");
  // A LowLoweringError built straight from a LayoutError must render as the wrapping alternative
  // Layout(...) around the inner text.
  expect_string(low::LowLoweringError(mid::LayoutError::DuplicateAxis{1}),
                "Layout(DuplicateAxis(1))");
  // A string payload renders quoted, with the quotes escaped in the expected literal.
  expect_string(CodegenError(exchange::ExchangeError::Schedule{"call operand"}),
                "Exchange(Schedule(\"call operand\"))");
  expect_string(exchange::ExchangeError(exchange::ExchangeError::Tile{3}), "Tile(3)");
}

}  // namespace
}  // namespace vorn::codegen
