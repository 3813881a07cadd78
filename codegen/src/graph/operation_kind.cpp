// OperationKind's destructor, which takes nested repeat bodies apart without recursion.
#include <type_traits>

#include "vorn/codegen/graph/operation.hpp"
#include "vorn/support/nesting.hpp"

namespace vorn::codegen::graph {

// Moving operations must not fall back to copying, which recurses through every body.
static_assert(std::is_nothrow_move_constructible_v<Operation>);

OperationKind::~OperationKind() {
  if (Repeat* repeat = get_if<Repeat>()) {
    support::dismantle_nested(repeat->body.operations,
                              [](Operation& operation) -> std::vector<Operation>* {
                                Repeat* nested = operation.kind.get_if<Repeat>();
                                return nested == nullptr ? nullptr : &nested->body.operations;
                              });
  }
}

}  // namespace vorn::codegen::graph
