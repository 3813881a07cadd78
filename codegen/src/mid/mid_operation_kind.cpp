// MidOperationKind's destructor, which takes nested repeat bodies apart without recursion.
#include <type_traits>

#include "vorn/codegen/mid/mid_operation.hpp"
#include "vorn/support/nesting.hpp"

namespace vorn::codegen::mid {

// Moving operations must not fall back to copying, which recurses through every body.
static_assert(std::is_nothrow_move_constructible_v<MidOperation>);

MidOperationKind::~MidOperationKind() {
  if (MidRepeat* repeat = get_if<MidRepeat>()) {
    support::dismantle_nested(repeat->body.operations,
                              [](MidOperation& operation) -> std::vector<MidOperation>* {
                                MidRepeat* nested = operation.kind.get_if<MidRepeat>();
                                return nested == nullptr ? nullptr : &nested->body.operations;
                              });
  }
}

}  // namespace vorn::codegen::mid
