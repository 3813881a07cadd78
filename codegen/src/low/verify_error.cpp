// Rendering of low::VerifyError.
#include "vorn/codegen/low/verify_error.hpp"

#include "vorn/support/print.hpp"

namespace vorn::codegen::low {

// Prefixes each message with its location. A work error prints its item path joined with dots, so
// item 1 in the body of the repeat at item 3 on tile 2 reads "tile 2 item 3.1: ...".
std::ostream& operator<<(std::ostream& out, const VerifyError& error) {
  using E = VerifyError;
  error.visit(support::overloaded{
      [&](const E::Program& e) { out << "program: " << e.message; },
      [&](const E::Shard& e) { out << "shard " << e.shard << ": " << e.message; },
      [&](const E::Phase& e) { out << "phase " << e.phase << ": " << e.message; },
      [&](const E::Work& e) {
        out << "tile " << e.tile << " item ";
        support::print_joined(out, e.item, ".") << ": " << e.message;
      },
  });
  return out;
}

std::string to_string(const VerifyError& error) {
  return support::to_text(error);
}

}  // namespace vorn::codegen::low
