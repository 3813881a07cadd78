// Seeded random compute graphs, with a lowering configuration that fits them, for oracle tests.
#pragma once

#include <cstddef>
#include <cstdint>
#include <expected>
#include <map>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "selfcheck/random.hpp"
#include "vorn/codegen/graph.hpp"
#include "vorn/codegen/mid.hpp"

namespace vorn::testing {

/// What `random_graph` may put into a graph.
struct RandomGraphOptions {
  /// Top-level operations at most (a repeat counts as one); at least one is made.
  std::size_t max_operations = 6;
  /// The largest row, column and inner extent; batch extents stay at 3 or below.
  std::uint32_t max_extent = 10;
  /// The deepest nesting of repeats: 0 makes none, 1 only top-level repeats.
  std::size_t max_nesting = 3;
  /// Whether a configuration may put F8 and F16-accumulating kernel candidates in front of
  /// the defaults (so that they win cost ties).
  bool extra_candidates = true;
};

/// A random graph, the configuration to lower it with, and the seed both came from.
struct RandomGraph {
  std::uint64_t seed;
  codegen::graph::ComputeGraph graph;
  codegen::mid::LoweringConfig config;
};

namespace random_graph_detail {

namespace graph = codegen::graph;
namespace mid = codegen::mid;

/// A value a new operation may read, with its shape.
struct Pooled {
  graph::ValueId value;
  graph::TensorShape shape;
};

/// A repeat body made by hand: the region builder offers no repeat, so a nested repeat's body
/// is assembled here, with identifiers from a range of its own.
struct HandRegion {
  std::vector<graph::ValueId> arguments;
  std::vector<graph::Operation> operations;
  std::map<graph::ValueId, graph::TensorShape> shapes;
  std::uint32_t* next_id;

  graph::ValueId argument(const graph::TensorShape& shape) {
    const graph::ValueId value{(*next_id)++};
    arguments.push_back(value);
    shapes.emplace(value, shape);
    return value;
  }

  std::expected<graph::ValueId, graph::GraphError> inferred_result(
      const graph::OperationKind& kind, const std::vector<graph::ValueId>& inputs) {
    auto shape = graph::infer_shape(kind, inputs, shapes);
    if (!shape.has_value()) return std::unexpected(shape.error());
    auto results = operation(kind, inputs, {*std::move(shape)});
    return results->front();
  }

  std::expected<std::vector<graph::ValueId>, graph::GraphError> operation(
      const graph::OperationKind& kind, const std::vector<graph::ValueId>& inputs,
      const std::vector<graph::TensorShape>& result_shapes) {
    const graph::OperationId id{(*next_id)++};
    std::vector<graph::ValueId> results;
    for (const graph::TensorShape& shape : result_shapes) {
      results.push_back(graph::ValueId{(*next_id)++});
      shapes.emplace(results.back(), shape);
    }
    operations.push_back(graph::Operation{id, inputs, results, kind});
    return results;
  }
};

class Generator {
 public:
  Generator(std::uint64_t seed, const RandomGraphOptions& options)
      : seed_(seed),
        options_(options),
        random_(seed),
        tiles_(random_.u16_in(1, 8)),
        config_(tiles_) {}

  RandomGraph run() {
    if (options_.extra_candidates && random_.u32_below(0, 3) == 0) add_candidates();
    pool_.push_back(fresh(matrix_shape(random_.size_in(2, 4))));
    const std::size_t count = random_.size_in(1, std::max<std::size_t>(options_.max_operations, 1));
    std::vector<graph::ValueId> produced;
    for (std::size_t i = 0; i < count; ++i) {
      const std::vector<Pooled> results = top_level_operation();
      for (const Pooled& result : results) {
        pool_.push_back(result);
        produced.push_back(result.value);
      }
    }
    std::vector<graph::ValueId> outputs;
    for (std::size_t i = 0; i + 1 < produced.size(); ++i) {
      if (random_.u32_below(0, 4) == 0) outputs.push_back(produced[i]);
    }
    if (random_.u32_below(0, 8) == 0) outputs.push_back(pool_.front().value);
    outputs.push_back(produced.back());
    (void)graph_.set_outputs(outputs);
    return RandomGraph{seed_, std::move(graph_), std::move(config_)};
  }

 private:
  std::uint32_t extent() { return random_.u32_in(1, std::max<std::uint32_t>(options_.max_extent, 1)); }

  // A shape of `rank` axes: batch axes of up to 3, then rows and columns.
  graph::TensorShape matrix_shape(std::size_t rank) {
    std::vector<std::uint32_t> dimensions;
    for (std::size_t axis = 2; axis < rank; ++axis) dimensions.push_back(random_.u32_in(1, 3));
    dimensions.push_back(extent());
    dimensions.push_back(extent());
    return graph::TensorShape(std::move(dimensions));
  }

  // `shape` with some extents set to 1 and maybe its batch axes dropped: it broadcasts to
  // `shape`.
  graph::TensorShape broadcastable(const graph::TensorShape& shape) {
    std::vector<std::uint32_t> dimensions = shape.dimensions;
    if (dimensions.size() > 2 && random_.boolean()) {
      dimensions.erase(dimensions.begin(),
                       dimensions.begin() + static_cast<std::ptrdiff_t>(dimensions.size() - 2));
    }
    for (std::uint32_t& dimension : dimensions) {
      if (random_.u32_below(0, 3) == 0) dimension = 1;
    }
    return graph::TensorShape(std::move(dimensions));
  }

  std::vector<std::uint16_t> divisors_of_tiles() const {
    std::vector<std::uint16_t> divisors;
    for (std::uint16_t d = 1; d <= tiles_; ++d) {
      if (tiles_ % d == 0) divisors.push_back(d);
    }
    return divisors;
  }

  std::uint16_t pick(const std::vector<std::uint16_t>& choices) {
    return choices[random_.size_below(0, choices.size())];
  }

  mid::Precision precision() {
    const std::uint32_t draw = random_.u32_below(0, 5);
    if (draw < 2) return mid::Precision::F32{};
    if (draw < 4) return mid::Precision::F16{};
    return mid::Precision::F8F143{random_.i8_in(-2, 2)};
  }

  // A layout that fits every shape of `rank` (at least 2) axes over the configured tiles.
  mid::Layout layout(std::size_t rank) {
    using mid::AxisTiling;
    using mid::Layout;
    using mid::Padding;
    using mid::TensorAxis;
    using mid::TensorTiling;
    const std::uint16_t n = tiles_;
    const std::uint16_t inners[] = {4, 8, 16};
    const std::uint16_t inner = inners[random_.size_below(0, 3)];
    switch (random_.u32_below(0, rank >= 3 ? 9 : 8)) {
      case 0: return Layout::row_major(TensorTiling::replicated(n));
      case 1: return Layout::row_sharded(n);
      case 2: return Layout::amp_left(inner, n);
      case 3: return Layout::amp_right(inner, n);
      case 4: return Layout::amp_output(n);
      case 5: {
        // One zero-padded axis, possibly replicated.
        const std::uint16_t replicas = pick(divisors_of_tiles());
        const TensorAxis axis = TensorAxis::FromEnd{static_cast<std::uint16_t>(random_.u16_in(1, 2))};
        TensorTiling tiling{n, replicas,
                            {AxisTiling{axis, static_cast<std::uint16_t>(n / replicas),
                                        random_.u32_in(2, 4), Padding::Zero}}};
        Layout result = Layout::row_major(std::move(tiling));
        if (random_.boolean()) result.memory_class = mid::MemoryClass::Vorn21Interleaved;
        return result;
      }
      case 6:
      case 7: {
        // Both matrix axes split, in either order, with zero padding.
        const std::uint16_t first = pick(divisors_of_tiles());
        const std::uint16_t second = static_cast<std::uint16_t>(n / first);
        std::vector<AxisTiling> axes{
            AxisTiling{TensorAxis::FromEnd{2}, first, random_.u32_in(1, 3), Padding::Zero},
            AxisTiling{TensorAxis::FromEnd{1}, second, random_.u32_in(1, 3), Padding::Zero}};
        if (random_.boolean()) std::swap(axes[0], axes[1]);
        return Layout::row_major(TensorTiling{n, 1, std::move(axes)});
      }
      default: return Layout::head_sharded(n);
    }
  }

  // Kernel candidates the defaults lack, put in front of them.
  void add_candidates() {
    const std::uint16_t n = tiles_;
    const mid::Precision f8 = mid::Precision::F8F143{random_.i8_in(-2, 1)};
    const mid::TensorFormat rows8{f8, mid::Layout::row_sharded(n)};
    const mid::TensorFormat heads16{mid::Precision::F16{}, mid::Layout::head_sharded(n)};
    std::vector<mid::KernelCandidate> extra;
    if (random_.boolean()) {
      mid::KernelCandidate gemm = mid::amp_gemm_candidate(mid::Precision::F16{}, 16, 16, n);
      gemm.kernel = mid::MidKernel::Gemm{mid::Precision::F16{}, mid::AccumulationPrecision::F16};
      extra.push_back(std::move(gemm));
    }
    if (random_.boolean()) extra.push_back(mid::amp_gemm_candidate(f8, 8, 8, n));
    if (random_.boolean()) {
      const mid::TensorFormat inputs[] = {heads16, heads16, heads16};
      extra.push_back(mid::pointwise_candidate(
          mid::MidKernel::FlashAttention{mid::AccumulationPrecision::F16}, inputs, heads16));
    }
    if (random_.boolean()) {
      const mid::TensorFormat inputs[] = {rows8};
      extra.push_back(mid::pointwise_candidate(mid::MidKernel::Gelu{}, inputs, rows8));
    }
    if (random_.boolean()) {
      const mid::TensorFormat inputs[] = {rows8, rows8};
      extra.push_back(mid::pointwise_candidate(mid::MidKernel::Add{}, inputs, rows8));
    }
    config_.kernel_candidates.insert(config_.kernel_candidates.begin(), extra.begin(), extra.end());
  }

  // A new graph input of `shape` with a random format.
  Pooled fresh(const graph::TensorShape& shape) {
    const std::string name = "in" + std::to_string(graph_.inputs().size());
    const auto value = random_.boolean() ? graph_.host_input(name, shape)
                                         : graph_.parameter(name, shape);
    config_ = std::move(config_).with_input(
        *value, mid::TensorFormat{precision(), layout(shape.rank())});
    return Pooled{*value, shape};
  }

  const Pooled& any(const std::vector<Pooled>& pool) {
    // Recent values are read more often, so that graphs grow deep rather than wide.
    const std::size_t size = pool.size();
    if (size > 2 && random_.boolean()) return pool[random_.size_below(size - 2, size)];
    return pool[random_.size_below(0, size)];
  }

  // Runs `kind` on `inputs` in `scope`; nothing when the shapes do not fit.
  template <class Scope>
  static std::optional<Pooled> attempt(Scope& scope, const graph::OperationKind& kind,
                                       const std::vector<graph::ValueId>& inputs,
                                       const std::map<graph::ValueId, graph::TensorShape>& shapes) {
    const auto shape = graph::infer_shape(kind, inputs, shapes);
    if (!shape.has_value()) return std::nullopt;
    const auto result = scope.inferred_result(kind, inputs);
    if (!result.has_value()) return std::nullopt;
    return Pooled{*result, *shape};
  }

  static std::map<graph::ValueId, graph::TensorShape> shapes_of(const std::vector<Pooled>& pool) {
    std::map<graph::ValueId, graph::TensorShape> shapes;
    for (const Pooled& entry : pool) shapes.insert_or_assign(entry.value, entry.shape);
    return shapes;
  }

  // One operation of the top level: fresh inputs are made for the operands it needs.
  std::vector<Pooled> top_level_operation() {
    const Pooled x = any(pool_);
    const std::uint32_t draw =
        random_.u32_below(0, options_.max_nesting > 0 ? 6 : 5);
    std::vector<Pooled> pool = pool_;
    std::vector<graph::ValueId> inputs;
    graph::OperationKind kind = graph::OperationKind::Gelu{};
    switch (draw) {
      case 0: inputs = {x.value}; break;
      case 1: {
        kind = graph::OperationKind::Add{};
        const Pooled y = random_.boolean() ? fresh(broadcastable(x.shape)) : any(pool_);
        pool.push_back(y);
        inputs = random_.boolean() ? std::vector{x.value, y.value} : std::vector{y.value, x.value};
        break;
      }
      case 2: {
        kind = graph::OperationKind::Gemm{};
        std::vector<std::uint32_t> dimensions;
        const std::size_t batch = x.shape.rank() - 2;
        if (batch > 0 && random_.boolean()) {
          dimensions.assign(x.shape.dimensions.begin(),
                            x.shape.dimensions.begin() + static_cast<std::ptrdiff_t>(batch));
          if (random_.boolean()) dimensions.front() = 1;
        }
        dimensions.push_back(x.shape.dimensions.back());
        dimensions.push_back(extent());
        const Pooled y = fresh(graph::TensorShape(std::move(dimensions)));
        pool.push_back(y);
        inputs = {x.value, y.value};
        break;
      }
      case 3:
      case 4: {
        kind = graph::OperationKind::FlashAttention{};
        const Pooled q = x.shape.rank() >= 3 ? x : fresh(matrix_shape(3));
        std::vector<std::uint32_t> batch(q.shape.dimensions.begin(), q.shape.dimensions.end() - 2);
        if (random_.boolean()) batch.assign(batch.size(), 1);
        const std::uint32_t keys = extent();
        std::vector<std::uint32_t> key = batch, value = batch;
        key.push_back(keys);
        key.push_back(q.shape.dimensions.back());
        value.push_back(keys);
        value.push_back(extent());
        const Pooled k = fresh(graph::TensorShape(std::move(key)));
        const Pooled v = fresh(graph::TensorShape(std::move(value)));
        pool.insert(pool.end(), {q, k, v});
        inputs = {q.value, k.value, v.value};
        break;
      }
      default: return top_level_repeat(x);
    }
    const auto result = attempt(graph_, kind, inputs, shapes_of(pool));
    if (result.has_value()) return {*result};
    return {*attempt(graph_, graph::OperationKind::Gelu{}, {x.value}, shapes_of(pool_))};
  }

  // A top-level value of `shape` or of the square shape that keeps `shape` under a product:
  // fresh, or from the pool when one fits.
  Pooled operand_like(const graph::TensorShape& shape) {
    const std::uint32_t columns = shape.dimensions.back();
    const graph::TensorShape target =
        random_.boolean() ? shape : graph::TensorShape{columns, columns};
    if (random_.boolean()) {
      for (const Pooled& entry : pool_) {
        if (entry.shape == target) return entry;
      }
    }
    return fresh(target);
  }

  std::vector<Pooled> top_level_repeat(const Pooled& first) {
    std::vector<Pooled> carried{first};
    if (random_.u32_below(0, 3) == 0) carried.push_back(any(pool_));
    const std::uint32_t count = random_.u32_in(1, 3);
    std::vector<Pooled> invariants;
    for (std::size_t i = random_.size_in(0, 2); i > 0; --i) invariants.push_back(operand_like(first.shape));
    std::vector<graph::ValueSequenceId> sequences;
    std::vector<graph::TensorShape> sequence_shapes;
    for (std::size_t i = random_.size_in(0, 2); i > 0; --i) {
      const Pooled entry = operand_like(first.shape);
      std::vector<graph::ValueId> entries{entry.value};
      // Exactly `count` entries: tile lowering rejects a longer sequence.
      for (std::uint32_t k = 1; k < count; ++k) entries.push_back(fresh(entry.shape).value);
      const std::string name = "seq" + std::to_string(graph_.sequences().size());
      sequences.push_back(*graph_.value_sequence(name, entries));
      sequence_shapes.push_back(entry.shape);
    }
    std::vector<graph::ValueId> carried_ids, invariant_ids;
    for (const Pooled& entry : carried) carried_ids.push_back(entry.value);
    for (const Pooled& entry : invariants) invariant_ids.push_back(entry.value);
    const auto results = graph_.repeat(
        count, carried_ids, invariant_ids, sequences,
        [&](graph::RegionBuilder& body, const graph::RepeatArguments& arguments)
            -> std::expected<std::vector<graph::ValueId>, graph::GraphError> {
          std::vector<Pooled> pool;
          for (std::size_t i = 0; i < carried.size(); ++i) {
            pool.push_back(Pooled{arguments.carried[i], carried[i].shape});
          }
          for (std::size_t i = 0; i < invariants.size(); ++i) {
            pool.push_back(Pooled{arguments.invariants[i], invariants[i].shape});
          }
          for (std::size_t i = 0; i < sequences.size(); ++i) {
            pool.push_back(Pooled{arguments.iterated[i], sequence_shapes[i]});
          }
          return fill_body(body, pool, carried, 1);
        });
    std::vector<Pooled> out;
    for (std::size_t i = 0; i < carried.size(); ++i) out.push_back(Pooled{(*results)[i], carried[i].shape});
    return out;
  }

  // Adds 1 to 4 operations over `pool` to a body at nesting `depth` and returns its yields:
  // per carried value the latest body value of its shape.
  template <class Scope>
  std::vector<graph::ValueId> fill_body(Scope& scope, std::vector<Pooled> pool,
                                        const std::vector<Pooled>& carried, std::size_t depth) {
    for (std::size_t i = random_.size_in(1, 4); i > 0; --i) {
      if (std::optional<Pooled> result = body_operation(scope, pool, depth)) pool.push_back(*result);
    }
    std::vector<graph::ValueId> yields;
    for (const Pooled& value : carried) {
      for (auto entry = pool.rbegin(); entry != pool.rend(); ++entry) {
        if (entry->shape == value.shape) {
          yields.push_back(entry->value);
          break;
        }
      }
    }
    return yields;
  }

  template <class Scope>
  std::optional<Pooled> body_operation(Scope& scope, const std::vector<Pooled>& pool,
                                       std::size_t depth) {
    const std::map<graph::ValueId, graph::TensorShape> shapes = shapes_of(pool);
    const Pooled x = any(pool);
    const Pooled y = any(pool);
    switch (random_.u32_below(0, depth < options_.max_nesting ? 5 : 4)) {
      case 0: break;
      case 1:
        if (auto r = attempt(scope, graph::OperationKind::Add{}, {x.value, y.value}, shapes)) return r;
        break;
      case 2:
        if (auto r = attempt(scope, graph::OperationKind::Gemm{}, {x.value, y.value}, shapes)) return r;
        break;
      case 3:
        // The attention kernels shard the third axis from the end.
        if (x.shape.rank() < 3) break;
        if (y.shape.rank() >= 3) {
          if (auto r = attempt(scope, graph::OperationKind::FlashAttention{},
                               {x.value, y.value, y.value}, shapes)) {
            return r;
          }
        }
        if (auto r = attempt(scope, graph::OperationKind::FlashAttention{},
                             {x.value, x.value, x.value}, shapes)) {
          return r;
        }
        break;
      default: return nested_repeat(scope, pool, depth + 1);
    }
    return attempt(scope, graph::OperationKind::Gelu{}, {x.value}, shapes);
  }

  template <class Scope>
  std::optional<Pooled> nested_repeat(Scope& scope, const std::vector<Pooled>& pool,
                                      std::size_t depth) {
    const Pooled carried = any(pool);
    std::vector<Pooled> invariants;
    if (random_.boolean()) invariants.push_back(any(pool));
    HandRegion region{{}, {}, {}, &hand_ids_};
    std::vector<Pooled> inner{Pooled{region.argument(carried.shape), carried.shape}};
    std::vector<graph::ValueId> inputs{carried.value};
    for (const Pooled& invariant : invariants) {
      inner.push_back(Pooled{region.argument(invariant.shape), invariant.shape});
      inputs.push_back(invariant.value);
    }
    std::vector<graph::ValueId> yields = fill_body(region, inner, {carried}, depth);
    graph::Repeat repeat{random_.u32_in(1, 2), 1, invariants.size(), {},
                         graph::Region{std::move(region.arguments), std::move(region.operations),
                                       std::move(yields), std::move(region.shapes)}};
    const auto results = scope.operation(std::move(repeat), inputs, {carried.shape});
    if (!results.has_value()) return std::nullopt;
    return Pooled{results->front(), carried.shape};
  }

  std::uint64_t seed_;
  RandomGraphOptions options_;
  selfcheck::Random random_;
  std::uint16_t tiles_;
  mid::LoweringConfig config_;
  graph::ComputeGraph graph_;
  std::vector<Pooled> pool_;
  std::uint32_t hand_ids_ = 1U << 30;
};

}  // namespace random_graph_detail

/// A graph drawn from `seed`: 1 to 8 tiles; inputs of rank 2 to 4 and small extents, each in
/// a random precision (F32, F16, F8F143) and layout (replicated, row- or head-sharded, the
/// matrix-product layouts, zero-padded and multi-axis tilings); GEMM, GELU, Add with
/// broadcasting, FlashAttention and repeats over value sequences, nested by hand. The graph
/// and its configuration are valid, and `lower` with the toy cost model accepts them.
inline RandomGraph random_graph(std::uint64_t seed, const RandomGraphOptions& options = {}) {
  return random_graph_detail::Generator(seed, options).run();
}

}  // namespace vorn::testing
