// Renderings of mid-level operation kinds, operations, regions and repeats.
#include "vorn/codegen/mid/mid_operation.hpp"

#include "operation_listing.hpp"

namespace vorn::codegen::mid {
namespace {

// The rendering of a repeat as an operation kind, without its body.
std::ostream& print_repeat_kind(std::ostream& out, const MidRepeat& repeat) {
  // Only the loop's counts are written here. The `MidRepeat` rendering below adds the body after
  // them.
  return out << "Repeat { count: " << repeat.count << ", carried_inputs: " << repeat.carried_inputs
             << ", invariant_inputs: " << repeat.invariant_inputs << " }";
}

}  // namespace

// Each kind is written with its fields, and a repeat is written without its body.
std::ostream& operator<<(std::ostream& out, const MidOperationKind& kind) {
  using K = MidOperationKind;
  kind.visit(support::overloaded{
      [&](const K::Kernel& k) { out << "Kernel(" << k.kernel << ')'; },
      [&](const K::CastPrecision& k) {
        out << "CastPrecision(" << k.from << " -> " << k.to << ')';
      },
      [&](const K::Rearrange& k) { out << "Rearrange(" << k.from << " -> " << k.to << ')'; },
      [&](const K::Repeat& k) { print_repeat_kind(out, k); },
  });
  return out;
}

std::ostream& operator<<(std::ostream& out, const MidOperation& operation) {
  // Printed on its own, an operation gets no indent and no value table, so no result types follow
  // it.
  detail::print_operation(out, operation, 0, {}, 0);
  return out;
}

std::ostream& operator<<(std::ostream& out, const MidRegion& region) {
  // A region printed on its own is treated as a top-level repeat's body at depth 1. Bodies nested
  // past the limit beneath it are elided.
  detail::print_region(out, region, 0, {}, 1);
  return out;
}

std::ostream& operator<<(std::ostream& out, const MidRepeat& repeat) {
  // The counts, then a space, then the body, so a repeat printed on its own reads like the repeat
  // line in a listing.
  print_repeat_kind(out, repeat) << ' ';
  detail::print_region(out, repeat.body, 0, {}, 1);
  return out;
}

}  // namespace vorn::codegen::mid
