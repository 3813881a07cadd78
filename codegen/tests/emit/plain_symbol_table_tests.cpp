// A caller's plain std::map of symbols binds to symbol and emit and behaves as a SymbolTable.
#include <gtest/gtest.h>

#include <cstdint>
#include <map>
#include <string>

#include "emit_fixtures.hpp"
#include "vorn/codegen/emit.hpp"

namespace vorn::codegen {
namespace {

// The same entries are copied into a plain `std::map`.
std::map<std::string, std::uint32_t> plain(const SymbolTable& table) {
  return {table.begin(), table.end()};
}

// A plain map finds entries and reports misses just as a SymbolTable does. An empty map and an
// empty SymbolTable give equal results for "gemm".
TEST(PlainSymbolTable, SymbolFindsAndMissesAsASymbolTableDoes) {
  const std::map<std::string, std::uint32_t> table = plain(testing::symbols());
  EXPECT_EQ(symbol(table, complete_symbol), 0x50004U);
  EXPECT_EQ(symbol(table, "gemm"), 0x51000U);
  const std::map<std::string, std::uint32_t> empty;
  EXPECT_EQ(symbol(empty, "gemm"), symbol(SymbolTable{}, "gemm"));
  testing::expect_invalid(symbol(empty, sample_cycle_symbol),
                          "missing runtime symbol vorn_stack_static_sample_cycle");
}

// A plain map yields the same bytes and rows as a SymbolTable, and the same error when the
// kernel's symbol is missing.
TEST(PlainSymbolTable, EmitWritesTheSameCodeAndErrors) {
  const TileProgram program{
      3,
      {ExchangeStep{0x60000, testing::row_starting(0), {0x9000, 0x9004}},
       ComputeStep{"gemm", 0x70000, {0x71000, 0x72000}, {64}, {}}},
  };
  // No initialize phases, one active input phase and no outputs, in the field order that the
  // rendering tests show.
  const HostProgram host{{}, {HostPhase{0x5000, true, 0x6000}}, {}};
  CodegenOptions options;
  options.code_address = 0x52000;
  options.invocations = 2;
  const auto expected = emit(program, testing::symbols(), host, options);
  ASSERT_TRUE(expected.has_value()) << expected.error();
  EXPECT_EQ(emit(program, plain(testing::symbols()), host, options), expected);

  const SymbolTable without_kernel = testing::symbols_without("gemm");
  const auto failed = emit(program, plain(without_kernel), host, options);
  ASSERT_FALSE(failed.has_value());
  EXPECT_EQ(failed, emit(program, without_kernel, host, options));
}

}  // namespace
}  // namespace vorn::codegen
