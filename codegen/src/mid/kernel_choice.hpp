// KernelChoice: the cheapest supported candidate of one operation, priced from references into
// storage that is reused from one operation to the next.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <vector>

#include "vorn/codegen/graph/operation.hpp"
#include "vorn/codegen/graph/tensor_shape.hpp"
#include "vorn/codegen/mid/cost_model.hpp"
#include "vorn/codegen/mid/kernel_candidate.hpp"
#include "vorn/codegen/mid/lowering_config.hpp"
#include "vorn/codegen/mid/lowering_state.hpp"
#include "vorn/codegen/mid/mid_value.hpp"
#include "vorn/codegen/mid/tensor_type.hpp"

namespace vorn::codegen::mid::detail {

/// The kernel choice of the operations of one region. The types it hands out live in storage
/// that the next operation overwrites in place, so that once it has grown, choosing a kernel
/// allocates nothing.
class KernelChoice {
 public:
  /// A chosen candidate and the price of its kernel on the operands in its formats.
  struct Chosen {
    const KernelCandidate* candidate;
    std::uint64_t kernel_cost;
  };

  /// The current types of the values `inputs`; valid until the next call.
  [[nodiscard]] std::span<const TensorType> operand_types(std::span<const MidValueId> inputs,
                                                          const LoweringState& state);

  /// Among the candidates of `config` in order, those whose kernel matches the operation and
  /// which support `inputs` and `output` (the plans of `plans`), the one whose conversions of
  /// every input plus its kernel cost least; ties go to the earlier one. Nothing when no
  /// candidate applies.
  [[nodiscard]] std::optional<Chosen> cheapest(const graph::Operation& operation,
                                               std::span<const TensorType> inputs,
                                               const graph::TensorShape& output,
                                               const LoweringConfig& config,
                                               const CostModel& costs);

 private:
  // Sets entry `position` of `types` (appended when missing) to `shape` in `format`, reusing
  // the storage of the entry that is there.
  static void assign(std::vector<TensorType>& types, std::size_t position,
                     const graph::TensorShape& shape, const TensorFormat& format);

  std::vector<TensorType> operands_;
  std::vector<TensorType> planned_inputs_;
  std::vector<TensorType> planned_output_;
};

}  // namespace vorn::codegen::mid::detail
