// Rendering of LoweringError.
#include "vorn/codegen/mid/lowering_error.hpp"

#include "vorn/support/print.hpp"

namespace vorn::codegen::mid {

// Each lowering error is written as its kind name, followed in parentheses by the value or
// operation id it concerns. `EmptyTileGroup` carries no field.
std::ostream& operator<<(std::ostream& out, const LoweringError& error) {
  using E = LoweringError;
  error.visit(support::overloaded{
      [&](const E::EmptyTileGroup&) { out << "EmptyTileGroup"; },
      [&](const E::MissingInputType& e) { out << "MissingInputType(" << e.value << ')'; },
      [&](const E::MissingShape& e) { out << "MissingShape(" << e.value << ')'; },
      [&](const E::NoCandidate& e) { out << "NoCandidate(" << e.operation << ')'; },
      [&](const E::UnknownValue& e) { out << "UnknownValue(" << e.value << ')'; },
      [&](const E::MalformedRepeat& e) { out << "MalformedRepeat(" << e.operation << ')'; },
  });
  return out;
}

// The text form comes from `support::to_text`, so it follows `operator<<` above.
std::string to_string(const LoweringError& error) { return support::to_text(error); }

}  // namespace vorn::codegen::mid
