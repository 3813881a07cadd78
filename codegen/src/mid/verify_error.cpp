// Rendering of mid::VerifyError.
#include "vorn/codegen/mid/verify_error.hpp"

#include "vorn/support/print.hpp"

namespace vorn::codegen::mid {

// Prefixes the message by kind: a value error gets its position, a graph error "graph:", and an
// operation error its path joined with dots, such as "operation 2.0: ...".
std::ostream& operator<<(std::ostream& out, const VerifyError& error) {
  using E = VerifyError;
  error.visit(support::overloaded{
      [&](const E::Value& e) { out << "value at position " << e.position << ": " << e.message; },
      [&](const E::Graph& e) { out << "graph: " << e.message; },
      [&](const E::Operation& e) {
        out << "operation ";
        support::print_joined(out, e.path, ".") << ": " << e.message;
      },
  });
  return out;
}

std::string to_string(const VerifyError& error) {
  return support::to_text(error);
}

}  // namespace vorn::codegen::mid
