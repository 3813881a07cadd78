// Rendering of LowLoweringError.
#include "vorn/codegen/low/low_lowering_error.hpp"

#include "vorn/support/print.hpp"

namespace vorn::codegen::low {

// Writes each error kind under its own name, adding the fields it carries: named fields in braces
// for TileCountMismatch, parentheses around the single value of UnknownValue and around the nested
// error of Layout.
std::ostream& operator<<(std::ostream& out, const LowLoweringError& error) {
  using E = LowLoweringError;
  error.visit(support::overloaded{
      [&](const E::EmptyTileGroup&) { out << "EmptyTileGroup"; },
      [&](const E::TileCountMismatch& e) {
        out << "TileCountMismatch { value: " << e.value << ", declared: " << e.declared
            << ", scheduled: " << e.scheduled << " }";
      },
      [&](const E::UnknownValue& e) { out << "UnknownValue(" << e.value << ')'; },
      [&](const E::ResultArity&) { out << "ResultArity"; },
      [&](const E::InvalidRepeat&) { out << "InvalidRepeat"; },
      [&](const E::IdOverflow&) { out << "IdOverflow"; },
      [&](const E::Layout& e) { out << "Layout(" << e.error << ')'; },
  });
  // Returns the same stream, so the inserter can be chained like any other.
  return out;
}

std::string to_string(const LowLoweringError& error) { return support::to_text(error); }

}  // namespace vorn::codegen::low
