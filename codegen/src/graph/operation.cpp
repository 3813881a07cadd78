// Renderings of operation kinds, operations, regions and repeat arguments.
#include "vorn/codegen/graph/operation.hpp"

#include "operation_printing.hpp"

#include <string>

#include "vorn/codegen/graph/limits.hpp"
#include "vorn/support/print.hpp"

namespace vorn::codegen::graph {
namespace {

// `region` is the body at nesting depth `depth` (1 for the body of a top-level repeat).
void print_region(std::ostream& out, const Region& region, std::size_t indent, std::size_t depth);

}  // namespace

// Writes the indent, the id, the results, the kind and the comma-separated inputs. A repeat's body
// follows at depth + 1 with the same base indent; print_region indents the body's lines two blanks
// further.
void detail::print_operation(std::ostream& out, const Operation& operation, std::size_t indent,
                             std::size_t depth) {
  out << std::string(indent, ' ') << operation.id << ": ";
  support::print_list(out, operation.results) << " = " << operation.kind << '(';
  std::string_view separator;
  for (const ValueId input : operation.inputs) {
    out << separator << input;
    separator = ", ";
  }
  out << ')';
  // The body is printed only here, because the kind's own rendering leaves it out; a top-level
  // repeat (depth 0) prints its body at depth 1.
  if (const Repeat* repeat = operation.kind.get_if<Repeat>()) {
    out << ' ';
    print_region(out, repeat->body, indent, depth + 1);
  }
}

namespace {

void print_region(std::ostream& out, const Region& region, std::size_t indent, std::size_t depth) {
  // print_region and print_operation call each other, so cutting off bodies past
  // max_repeat_nesting bounds the recursion even for a region that was never checked against that
  // limit.
  if (depth > max_repeat_nesting) {
    out << "body <elided: nested deeper than " << max_repeat_nesting << '>';
    return;
  }
  out << "body ";
  support::print_list(out, region.arguments) << " {\n";
  for (const Operation& operation : region.operations) {
    detail::print_operation(out, operation, indent + 2, depth);
    out << '\n';
  }
  // The yield line lines up with the body's operations, and the closing brace returns to the
  // indent of the repeat itself.
  out << std::string(indent + 2, ' ') << "yield ";
  support::print_list(out, region.yields) << '\n' << std::string(indent, ' ') << '}';
}

// The rendering of a repeat as an operation kind, without its body.
std::ostream& print_repeat_kind(std::ostream& out, const Repeat& repeat) {
  out << "Repeat { count: " << repeat.count << ", carried_inputs: " << repeat.carried_inputs
      << ", invariant_inputs: " << repeat.invariant_inputs << ", iterated_inputs: ";
  return support::print_list(out, repeat.iterated_inputs) << " }";
}

}  // namespace

// A Repeat kind is written without its body here, so print_operation can add the body itself
// without writing it twice.
std::ostream& operator<<(std::ostream& out, const OperationKind& kind) {
  using K = OperationKind;
  kind.visit(support::overloaded{
      [&](const K::Gemm&) { out << "Gemm"; },
      [&](const K::Gelu&) { out << "Gelu"; },
      [&](const K::Add&) { out << "Add"; },
      [&](const K::FlashAttention&) { out << "FlashAttention"; },
      [&](const K::Repeat& repeat) { print_repeat_kind(out, repeat); },
  });
  return out;
}

// A repeat printed on its own places its body at depth 1 with no indent, as the body of a
// top-level repeat.
std::ostream& operator<<(std::ostream& out, const Repeat& repeat) {
  print_repeat_kind(out, repeat) << ' ';
  print_region(out, repeat.body, 0, 1);
  return out;
}

std::ostream& operator<<(std::ostream& out, const Operation& operation) {
  detail::print_operation(out, operation, 0, 0);
  return out;
}

std::ostream& operator<<(std::ostream& out, const Region& region) {
  print_region(out, region, 0, 1);
  return out;
}

std::ostream& operator<<(std::ostream& out, const RepeatArguments& arguments) {
  out << "{ carried: ";
  support::print_list(out, arguments.carried) << ", invariants: ";
  support::print_list(out, arguments.invariants) << ", iterated: ";
  support::print_list(out, arguments.iterated) << " }";
  return out;
}

}  // namespace vorn::codegen::graph
