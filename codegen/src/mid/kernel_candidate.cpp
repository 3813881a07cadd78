// When a kernel candidate applies to an operation, and renderings of candidates.
#include "vorn/codegen/mid/kernel_candidate.hpp"

#include <bit>

#include "padding.hpp"
#include "vorn/support/print.hpp"

namespace vorn::codegen::mid {
namespace {

// The candidate's output aliasing is checked against the operation. Fresh always passes.
// MayAliasInputs needs a non-empty index list in which every index is compatible. MustAliasInput
// needs its one index to be compatible.
bool aliasing_holds(const KernelCandidate& candidate, std::span<const TensorType> inputs,
                    const graph::TensorShape& output) {
  using A = OutputAliasing;
  const auto compatible = [&](std::uint16_t index) {
    return alias_compatible(index, candidate.inputs, inputs, candidate.output, output);
  };
  return candidate.output_aliasing.visit(support::overloaded{
      [](const A::Fresh&) { return true; },
      [&](const A::MayAliasInputs& may) {
        // An empty may-alias list is rejected rather than taken as vacuously true.
        if (may.indices.empty()) return false;
        for (const std::uint16_t index : may.indices) {
          if (!compatible(index)) return false;
        }
        return true;
      },
      [&](const A::MustAliasInput& must) { return compatible(must.index); },
  });
}

// A DistinctElements relation holds only with at least two operands, each valid for `input_count`,
// and no operand repeated. Each operand is compared with every earlier one, so {Input 0, Output,
// Input 0} fails at i = 2.
bool relation_holds(const MemoryRelation& relation, std::size_t input_count) {
  return relation.visit(support::overloaded{
      [&](const MemoryRelation::DistinctElements& distinct) {
        const std::vector<MemoryOperand>& operands = distinct.operands;
        if (operands.size() < 2) return false;
        for (std::size_t i = 0; i < operands.size(); ++i) {
          if (!valid_memory_operand(operands[i], input_count)) return false;
          for (std::size_t j = 0; j < i; ++j) {
            if (operands[j] == operands[i]) return false;
          }
        }
        return true;
      },
  });
}

}  // namespace

// This returns a changed copy and leaves this candidate as it is. The new aliasing replaces the
// old one outright.
KernelCandidate KernelCandidate::with_output_aliasing(OutputAliasing aliasing) const {
  KernelCandidate changed = *this;
  changed.output_aliasing = std::move(aliasing);
  return changed;
}

// The relation is appended rather than substituted, so repeated calls accumulate relations on the
// copy.
KernelCandidate KernelCandidate::with_memory_relation(MemoryRelation relation) const {
  KernelCandidate changed = *this;
  changed.memory_relations.push_back(std::move(relation));
  return changed;
}

KernelRequirements KernelCandidate::requirements() const {
  return KernelRequirements{inputs, output, output_aliasing, memory_relations};
}

// The checks run in order: equal input counts, the output requirement against the output shape,
// each input requirement against the matching input shape, aliasing, and then every memory
// relation. The first failure returns false.
bool KernelCandidate::supports(std::span<const TensorType> operation_inputs,
                               const graph::TensorShape& operation_output) const {
  // The count must match before the loop, because the loop indexes `operation_inputs` by the
  // candidate's positions.
  if (inputs.size() != operation_inputs.size()) return false;
  if (!valid_requirement(output, operation_output)) return false;
  for (std::size_t i = 0; i < inputs.size(); ++i) {
    if (!valid_requirement(inputs[i], operation_inputs[i].shape)) return false;
  }
  if (!aliasing_holds(*this, operation_inputs, operation_output)) return false;
  for (const MemoryRelation& relation : memory_relations) {
    if (!relation_holds(relation, operation_inputs.size())) return false;
  }
  return true;
}

// Repeat operations match no kernel, so no candidate ever applies to them.
bool kernel_matches(const graph::OperationKind& operation, const MidKernel& kernel) {
  using O = graph::OperationKind;
  return operation.visit(support::overloaded{
      [&](const O::Gemm&) { return kernel.is<MidKernel::Gemm>(); },
      [&](const O::Gelu&) { return kernel.is<MidKernel::Gelu>(); },
      [&](const O::Add&) { return kernel.is<MidKernel::Add>(); },
      [&](const O::FlashAttention&) { return kernel.is<MidKernel::FlashAttention>(); },
      [](const O::Repeat&) { return false; },
  });
}

// A requirement is valid when its alignment is a power of two, which rules out zero, and when its
// layout's tiling can pad the shape.
bool valid_requirement(const OperandRequirement& requirement, const graph::TensorShape& shape) {
  return std::has_single_bit(requirement.alignment) &&
         detail::fits(requirement.format.layout, shape);
}

// An Output operand is always valid. An Input operand is valid only when its index is below
// `input_count`.
bool valid_memory_operand(const MemoryOperand& operand, std::size_t input_count) {
  return operand.visit(support::overloaded{
      [](const MemoryOperand::Output&) { return true; },
      [&](const MemoryOperand::Input& input) { return input.index < input_count; },
  });
}

bool alias_compatible(std::uint16_t index, std::span<const OperandRequirement> requirements,
                      std::span<const TensorType> inputs,
                      const OperandRequirement& output_requirement,
                      const graph::TensorShape& output_shape) {
  // The index must lie within both spans. The input's actual shape must equal the output shape,
  // and the formats compared are the two required formats, not the input's current one.
  return index < requirements.size() && index < inputs.size() &&
         inputs[index].shape == output_shape &&
         requirements[index].format == output_requirement.format;
}

// Each field is printed after its own label, in the order inputs, output, aliasing, relations,
// with both lists printed by print_list.
std::ostream& operator<<(std::ostream& out, const KernelRequirements& requirements) {
  out << "inputs ";
  support::print_list(out, requirements.inputs) << " output " << requirements.output << " aliasing "
                                                << requirements.output_aliasing << " relations ";
  return support::print_list(out, requirements.memory_relations);
}

std::ostream& operator<<(std::ostream& out, const KernelCandidate& candidate) {
  return out << candidate.kernel << ": " << candidate.requirements();
}

}  // namespace vorn::codegen::mid
