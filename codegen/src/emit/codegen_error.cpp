// Construction and rendering of CodegenError.
#include "vorn/codegen/emit/codegen_error.hpp"

#include "vorn/support/print.hpp"

namespace vorn::codegen {

// Wraps the message in the `Invalid` case, copying the view into a string that the error owns.
CodegenError invalid(std::string_view message) {
  return CodegenError::Invalid{std::string(message)};
}

// Renders the case name with its payload in parentheses: the exchange error as its own `<<` prints
// it, or the `Invalid` message through `print_quoted`.
std::ostream& operator<<(std::ostream& out, const CodegenError& error) {
  using E = CodegenError;
  error.visit(support::overloaded{
      [&](const E::Exchange& e) { out << "Exchange(" << e.error << ')'; },
      [&](const E::Invalid& e) {
        out << "Invalid(";
        support::print_quoted(out, e.message) << ')';
      },
  });
  return out;
}

std::string to_string(const CodegenError& error) { return support::to_text(error); }

}  // namespace vorn::codegen
