// Rendering of LayoutError.
#include "vorn/codegen/mid/layout_error.hpp"

#include "vorn/support/print.hpp"

namespace vorn::codegen::mid {

// Each error kind is written as its bare name or as its name with its fields. A single field goes
// in parentheses, and several fields go in braces with their names. For example, padding axis 1 of
// extent 10 in blocks of 4 under `Reject` reads "IndivisibleAxis { axis: 1, extent: 10,
// block_size: 4 }".
std::ostream& operator<<(std::ostream& out, const LayoutError& error) {
  using E = LayoutError;
  error.visit(support::overloaded{
      [&](const E::EmptyTileGroup&) { out << "EmptyTileGroup"; },
      [&](const E::EmptyAxisTiling&) { out << "EmptyAxisTiling"; },
      [&](const E::TileCountOverflow&) { out << "TileCountOverflow"; },
      [&](const E::AxisOutOfRange& e) {
        out << "AxisOutOfRange { axis: " << e.axis << ", rank: " << e.rank << " }";
      },
      [&](const E::DuplicateAxis& e) { out << "DuplicateAxis(" << e.axis << ')'; },
      [&](const E::IndivisibleAxis& e) {
        out << "IndivisibleAxis { axis: " << e.axis << ", extent: " << e.extent
            << ", block_size: " << e.block_size << " }";
      },
      [&](const E::ExtentOverflow& e) { out << "ExtentOverflow(" << e.axis << ')'; },
      [&](const E::TileCountMismatch& e) {
        out << "TileCountMismatch { declared: " << e.declared << ", implied: " << e.implied << " }";
      },
  });
  // The stream is returned so that a rendering can be chained inside a longer `<<` expression.
  return out;
}

// The text form comes from `support::to_text`, so it changes along with `operator<<` above.
std::string to_string(const LayoutError& error) { return support::to_text(error); }

}  // namespace vorn::codegen::mid
