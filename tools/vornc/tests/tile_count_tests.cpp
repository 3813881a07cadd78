// Input layouts written for one tile count, spread over another.
#include "tile_count.hpp"

#include <gtest/gtest.h>

#include <optional>

#include "vorn/support/print.hpp"

namespace vorn::vornc {
namespace {

namespace mid = codegen::mid;
using mid::AxisTiling;
using mid::Layout;
using mid::Padding;
using mid::TensorTiling;
using Axis = mid::TensorAxis;

Layout replicated(std::uint16_t tiles) { return Layout::row_major(TensorTiling::replicated(tiles)); }

TEST(Retarget, SpreadsNamedLayoutsOverTheNewCount) {
  struct Case {
    Layout (*make)(std::uint16_t);
  };
  const Case cases[] = {
      {Layout::row_sharded},
      {Layout::head_sharded},
      {replicated},
      {[](std::uint16_t tiles) { return Layout::amp_left(16, tiles); }},
      {[](std::uint16_t tiles) { return Layout::amp_right(8, tiles); }},
      {Layout::amp_output},
  };
  for (const Case& c : cases) {
    for (const auto& [from, to] : {std::pair{4, 8}, {1, 4}, {8, 1}, {2, 2}}) {
      const auto source = static_cast<std::uint16_t>(from);
      const auto target = static_cast<std::uint16_t>(to);
      SCOPED_TRACE(support::to_text(c.make(source)) + " to " + std::to_string(to));
      EXPECT_EQ(retarget(c.make(source), source, target), c.make(target));
    }
  }
}

TEST(Retarget, ReplacesTheOneSpreadingFactorOfAnyOtherTiling) {
  // Columns split in blocks of 4 over 4 tiles, rows padded to 8 on every tile.
  const auto columns = [](std::uint16_t tiles) {
    return Layout::row_major(TensorTiling{tiles, 1,
                                          {AxisTiling{Axis::FromEnd{2}, 1, 8, Padding::Zero},
                                           AxisTiling{Axis::FromEnd{1}, tiles, 4, Padding::Zero}}});
  };
  EXPECT_EQ(retarget(columns(4), 4, 2), columns(2));
  const Layout along_first = Layout::row_major(TensorTiling::sharded(Axis::FromStart{0}, 1));
  EXPECT_EQ(retarget(along_first, 1, 4),
            Layout::row_major(TensorTiling::sharded(Axis::FromStart{0}, 4)));
}

TEST(Retarget, RefusesTilingsForAnotherCountOrSpreadOverSeveralFactors) {
  EXPECT_EQ(retarget(Layout::row_sharded(2), 4, 8), std::nullopt);
  // 2 replicas of a 2-way split: which one grows is not determined.
  const Layout mixed = Layout::row_major(
      TensorTiling{4, 2, {AxisTiling{Axis::FromEnd{2}, 2, 1, Padding::Reject}}});
  EXPECT_EQ(retarget(mixed, 4, 8), std::nullopt);
  // One tile, two axes cut in blocks: no axis is the split one.
  const Layout blocks = Layout::row_major(
      TensorTiling{1, 1,
                   {AxisTiling{Axis::FromEnd{2}, 1, 4, Padding::Zero},
                    AxisTiling{Axis::FromEnd{1}, 1, 4, Padding::Zero}}});
  EXPECT_EQ(retarget(blocks, 1, 2), std::nullopt);
}

}  // namespace
}  // namespace vorn::vornc
