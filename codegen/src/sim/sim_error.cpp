// Rendering of SimError.
#include "vorn/codegen/sim/sim_error.hpp"

#include "vorn/support/print.hpp"

namespace vorn::codegen::sim {

// Each variant prints as its name followed by its fields in braces. A `Malformed` message is
// quoted through `print_quoted` inside parentheses.
std::ostream& operator<<(std::ostream& out, const SimError& error) {
  using E = SimError;
  error.visit(support::overloaded{
      [&](const E::InputCount& e) {
        out << "InputCount { expected: " << e.expected << ", actual: " << e.actual << " }";
      },
      [&](const E::InputShape& e) {
        out << "InputShape { input: " << e.input << ", expected: " << e.expected
            << ", actual: " << e.actual << " }";
      },
      [&](const E::InputData& e) {
        out << "InputData { input: " << e.input << ", expected: " << e.expected
            << ", actual: " << e.actual << " }";
      },
      [&](const E::NestingTooDeep& e) { out << "NestingTooDeep { limit: " << e.limit << " }"; },
      [&](const E::TooLarge& e) { out << "TooLarge { shape: " << e.shape << " }"; },
      [&](const E::Malformed& e) {
        out << "Malformed(";
        support::print_quoted(out, e.message);
        out << ')';
      },
  });
  return out;
}

std::string to_string(const SimError& error) { return support::to_text(error); }

}  // namespace vorn::codegen::sim
