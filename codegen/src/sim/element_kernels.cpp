// The element kernels: shape checks, broadcasting and the arithmetic of every operation.
#include "src/sim/element_kernels.hpp"

#include <cmath>
#include <cstddef>
#include <limits>
#include <map>
#include <numbers>
#include <sstream>
#include <string>

#include "vorn/codegen/graph/shape_inference.hpp"
#include "vorn/codegen/sim/rounding.hpp"
#include "vorn/support/print.hpp"

namespace vorn::codegen::sim::detail {
namespace {

using graph::TensorShape;
using K = ElementKernel;

// The number of operands each kernel reads, which `check_shapes` enforces before any operand is
// indexed.
std::size_t arity(const ElementKernel& kernel) {
  return kernel.visit(support::overloaded{
      [](const K::Gemm&) -> std::size_t { return 2; },
      [](const K::Gelu&) -> std::size_t { return 1; },
      [](const K::Add&) -> std::size_t { return 2; },
      [](const K::FlashAttention&) -> std::size_t { return 3; },
      [](const K::Cast&) -> std::size_t { return 1; },
      [](const K::Copy&) -> std::size_t { return 1; },
  });
}

// Per axis of an output with `out_axes` leading axes, the stride in `shape` of the operand
// axis that it reads, whose first `in_axes` axes align at the last of those output axes; 0
// for a broadcast axis (extent 1 or missing).
std::vector<std::uint64_t> broadcast_strides(const TensorShape& shape, std::size_t in_axes,
                                             std::size_t out_axes) {
  // Operand axes are right-aligned to the output axes. For example, shape [3, 1, 5] with in_axes 3
  // and out_axes 4 has strides [5, 5, 1]. That gives [0, 5, 0, 1]: the missing leading axis and
  // the extent-1 axis read the same element throughout.
  const std::vector<std::uint64_t> strides = row_major_strides(shape);
  std::vector<std::uint64_t> result(out_axes, 0);
  for (std::size_t axis = 0; axis < in_axes; ++axis) {
    if (shape.dimensions[axis] != 1) result[out_axes - in_axes + axis] = strides[axis];
  }
  return result;
}

// A running sum in an accumulation precision.
class Accumulator {
 public:
  explicit Accumulator(mid::AccumulationPrecision precision)
      : half_(precision == mid::AccumulationPrecision::F16) {}
  void add(float term) {
    sum_ += term;
    // F16 accumulation rounds after every addition, so long sums lose precision as an F16 sum
    // would. F32 keeps the float sum unrounded.
    if (half_) sum_ = round_to(mid::Precision::F16{}, sum_);
  }
  [[nodiscard]] float sum() const { return sum_; }

 private:
  bool half_;
  float sum_ = 0.0F;
};

float gelu(float x) {
  // The tanh form of GELU is computed in double and narrowed to float once at the end.
  const double d = x;
  const double c = std::sqrt(2.0 / std::numbers::pi);
  return static_cast<float>(0.5 * d * (1.0 + std::tanh(c * (d + 0.044715 * d * d * d))));
}

// Element-wise kernels: `element(values)` of one element per operand, broadcast.
template <class Element>
void element_wise(std::span<const Operand> inputs, const TensorShape& output, const Box& box,
                  const mid::Precision& precision, std::span<float> out, Element&& element) {
  const std::size_t rank = output.rank();
  std::vector<std::vector<std::uint64_t>> strides;
  for (const Operand& input : inputs) {
    strides.push_back(broadcast_strides(*input.shape, input.shape->rank(), rank));
  }
  std::size_t position = 0;
  // Holds at most two values, since every kernel routed here takes one or two operands.
  float values[2] = {0.0F, 0.0F};
  // A rank-0 output has exactly one element. Each operand supplies its only element, and the box
  // is not walked.
  if (rank == 0) {
    for (std::size_t i = 0; i < inputs.size(); ++i) values[i] = inputs[i].data[0];
    out[0] = round_to(precision, element(values));
    return;
  }
  // The walk covers every axis but the last, with an inner loop along the last axis. `position`
  // keeps counting across prefixes, so `out` fills in row-major order over the box.
  for_each_index(box, rank - 1, [&](std::span<const std::uint32_t> prefix) {
    std::uint64_t bases[2] = {0, 0};
    for (std::size_t i = 0; i < inputs.size(); ++i) bases[i] = offset(prefix, strides[i]);
    for (std::uint32_t j = box.start[rank - 1]; j < box.end[rank - 1]; ++j) {
      for (std::size_t i = 0; i < inputs.size(); ++i) {
        // On an operand broadcast along the last axis, the stride is 0, so every `j` reads the
        // same element.
        values[i] = inputs[i].data[bases[i] + j * strides[i][rank - 1]];
      }
      out[position++] = round_to(precision, element(values));
    }
  });
}

void gemm(mid::AccumulationPrecision accumulate, std::span<const Operand> inputs,
          const TensorShape& output, const Box& box, const mid::Precision& precision,
          std::span<float> out) {
  const Operand& left = inputs[0];
  const Operand& right = inputs[1];
  // Every output axis but the last two is a batch axis. Rows are at axis `batch` and columns at
  // `batch + 1`.
  const std::size_t batch = output.rank() - 2;
  const std::uint64_t inner = left.shape->dimensions.back();
  const std::uint64_t columns = right.shape->dimensions.back();
  const auto left_strides = broadcast_strides(*left.shape, left.shape->rank() - 2, batch);
  const auto right_strides = broadcast_strides(*right.shape, right.shape->rank() - 2, batch);
  std::size_t position = 0;
  for_each_index(box, batch, [&](std::span<const std::uint32_t> prefix) {
    const std::uint64_t left_base = offset(prefix, left_strides);
    const std::uint64_t right_base = offset(prefix, right_strides);
    for (std::uint64_t i = box.start[batch]; i < box.end[batch]; ++i) {
      for (std::uint64_t j = box.start[batch + 1]; j < box.end[batch + 1]; ++j) {
        Accumulator sum(accumulate);
        for (std::uint64_t k = 0; k < inner; ++k) {
          // Both matrices are read row-major from their batch base: left is rows × inner, right is
          // inner × columns. Only the batch axes broadcast.
          sum.add(left.data[left_base + i * inner + k] * right.data[right_base + k * columns + j]);
        }
        // The accumulated sum is rounded to the output precision once per element.
        out[position++] = round_to(precision, sum.sum());
      }
    }
  });
}

void flash_attention(mid::AccumulationPrecision accumulate, std::span<const Operand> inputs,
                     const TensorShape& output, const Box& box, const mid::Precision& precision,
                     std::span<float> out) {
  const Operand& query = inputs[0];
  const Operand& key = inputs[1];
  const Operand& value = inputs[2];
  const std::size_t batch = output.rank() - 2;
  const std::uint64_t head = query.shape->dimensions.back();
  const std::uint64_t keys = key.shape->dimensions[key.shape->rank() - 2];
  const std::uint64_t columns = value.shape->dimensions.back();
  // Each query–key dot product is divided by the square root of the head size.
  const float scale = std::sqrt(static_cast<float>(head));
  const auto query_strides = broadcast_strides(*query.shape, query.shape->rank() - 2, batch);
  const auto key_strides = broadcast_strides(*key.shape, key.shape->rank() - 2, batch);
  const auto value_strides = broadcast_strides(*value.shape, value.shape->rank() - 2, batch);
  // One row of softmax weights per query row, reused for every row and prefix.
  std::vector<float> weights(keys);
  std::size_t position = 0;
  for_each_index(box, batch, [&](std::span<const std::uint32_t> prefix) {
    const std::uint64_t query_base = offset(prefix, query_strides);
    const std::uint64_t key_base = offset(prefix, key_strides);
    const std::uint64_t value_base = offset(prefix, value_strides);
    for (std::uint64_t i = box.start[batch]; i < box.end[batch]; ++i) {
      float largest = -std::numeric_limits<float>::infinity();
      for (std::uint64_t m = 0; m < keys; ++m) {
        Accumulator dot(accumulate);
        for (std::uint64_t h = 0; h < head; ++h) {
          dot.add(query.data[query_base + i * head + h] * key.data[key_base + m * head + h]);
        }
        weights[m] = dot.sum() / scale;
        // A NaN never compares greater, so without this it would be dropped from the maximum.
        // Keeping NaN makes every weight in the row, and so the row's output, NaN.
        if (std::isnan(weights[m]) || std::isnan(largest)) {
          largest = std::numeric_limits<float>::quiet_NaN();
        } else if (weights[m] > largest) {
          largest = weights[m];
        }
      }
      Accumulator denominator(accumulate);
      for (float& weight : weights) {
        // Subtracting the largest weight before `exp` keeps each term at or below 1 without
        // changing the normalized result.
        weight = std::exp(weight - largest);
        denominator.add(weight);
      }
      // The denominator covers all keys and is shared by every output column of the row.
      for (std::uint64_t j = box.start[batch + 1]; j < box.end[batch + 1]; ++j) {
        Accumulator numerator(accumulate);
        for (std::uint64_t m = 0; m < keys; ++m) {
          numerator.add(weights[m] * value.data[value_base + m * columns + j]);
        }
        // Output = Σ weight × value / Σ weight, rounded once.
        out[position++] = round_to(precision, numerator.sum() / denominator.sum());
      }
    }
  });
}

std::string shape_list(std::span<const TensorShape* const> shapes) {
  std::ostringstream out;
  // For example, "[2, 3], [3, 4]".
  for (std::size_t i = 0; i < shapes.size(); ++i) out << (i == 0 ? "" : ", ") << *shapes[i];
  return std::move(out).str();
}

}  // namespace

std::ostream& operator<<(std::ostream& out, const ElementKernel& kernel) {
  kernel.visit(support::overloaded{
      [&](const K::Gemm&) { out << "Gemm"; },
      [&](const K::Gelu&) { out << "Gelu"; },
      [&](const K::Add&) { out << "Add"; },
      [&](const K::FlashAttention&) { out << "FlashAttention"; },
      [&](const K::Cast&) { out << "Cast"; },
      [&](const K::Copy&) { out << "Rearrange"; },
  });
  return out;
}

std::expected<void, std::string> check_shapes(const ElementKernel& kernel,
                                              std::span<const TensorShape* const> inputs,
                                              const TensorShape& output) {
  const auto wrong = [&](const std::string& what) {
    return std::unexpected(support::to_text(kernel) + ' ' + what);
  };
  // The count is checked first, because everything below indexes `inputs`, starting with
  // `inputs[0]`.
  if (inputs.size() != arity(kernel)) {
    return wrong("takes " + std::to_string(arity(kernel)) + " operands, not " +
                 std::to_string(inputs.size()));
  }
  // Gelu, Cast and Copy keep their operand's shape, so for them the output must equal the first
  // operand's shape.
  std::expected<TensorShape, graph::GraphError> inferred = *inputs[0];
  const auto infer = [&](graph::OperationKind kind) {
    // The operands are numbered 0, 1, ... as graph values so that the graph's shape inference can
    // be reused.
    std::map<graph::ValueId, TensorShape> shapes;
    std::vector<graph::ValueId> values;
    for (std::uint32_t i = 0; i < inputs.size(); ++i) {
      values.push_back(graph::ValueId{i});
      shapes.emplace(graph::ValueId{i}, *inputs[i]);
    }
    return graph::infer_shape(kind, values, shapes);
  };
  kernel.visit(support::overloaded{
      [&](const K::Gemm&) { inferred = infer(graph::OperationKind::Gemm{}); },
      [&](const K::Gelu&) {},
      [&](const K::Add&) { inferred = infer(graph::OperationKind::Add{}); },
      [&](const K::FlashAttention&) { inferred = infer(graph::OperationKind::FlashAttention{}); },
      [&](const K::Cast&) {},
      [&](const K::Copy&) {},
  });
  // The failure is reported with the operand shapes, for example "Add of [2, 3], [4]: ...".
  if (!inferred.has_value()) {
    return wrong("of " + shape_list(inputs) + ": " + support::to_text(inferred.error()));
  }
  if (*inferred != output) {
    return wrong("of " + shape_list(inputs) + " gives " + support::to_text(*inferred) +
                 ", not the result's " + support::to_text(output));
  }
  return {};
}

void compute(const ElementKernel& kernel, std::span<const Operand> inputs,
             const TensorShape& output, const Box& box, const mid::Precision& precision,
             std::span<float> out) {
  // An empty box writes nothing.
  if (box.elements() == 0) return;
  kernel.visit(support::overloaded{
      [&](const K::Gemm& k) { gemm(k.accumulate, inputs, output, box, precision, out); },
      [&](const K::Gelu&) {
        element_wise(inputs, output, box, precision, out,
                     [](const float* values) { return gelu(values[0]); });
      },
      [&](const K::Add&) {
        element_wise(inputs, output, box, precision, out,
                     [](const float* values) { return values[0] + values[1]; });
      },
      [&](const K::FlashAttention& k) {
        flash_attention(k.accumulate, inputs, output, box, precision, out);
      },
      [&](const K::Cast& k) {
        element_wise(inputs, output, box, precision, out,
                     [&](const float* values) { return round_to(k.to, values[0]); });
      },
      [&](const K::Copy&) {
        element_wise(inputs, output, box, precision, out,
                     [](const float* values) { return values[0]; });
      },
  });
}

}  // namespace vorn::codegen::sim::detail
