// Whether two models hold the same graph and input formats, up to the numbering of values,
// operations and sequences.
#pragma once

#include <gtest/gtest.h>

#include <map>
#include <sstream>
#include <string>

#include "vorn/codegen/model.hpp"
#include "vorn/support/print.hpp"

namespace vorn::codegen::model::testing {

/// Walks two graphs side by side, pairing each value of the first with the value in the same
/// place of the second, and reports the first place where they differ.
class SameModel {
 public:
  ::testing::AssertionResult compare(const Model& a, const Model& b) {
    const graph::ComputeGraph& x = a.graph;
    const graph::ComputeGraph& y = b.graph;
    // Of the config, only the tile count and, in the loop below, the input formats are compared.
    if (a.config.tile_count != b.config.tile_count) return fail("tile counts differ");
    if (x.inputs().size() != y.inputs().size()) return fail("input counts differ");
    for (std::size_t i = 0; i < x.inputs().size(); ++i) {
      const graph::GraphInput& p = x.inputs()[i];
      const graph::GraphInput& q = y.inputs()[i];
      if (p.name != q.name || p.kind != q.kind || p.shape != q.shape) return fail("input", i);
      // Inputs are paired by position, and these pairs seed the mapping every later comparison
      // looks values up in. Because top_ is a member, each SameModel object is meant for one
      // comparison, which is why SameModelUpToNumbering makes a fresh one.
      top_.emplace(p.value, q.value);
      const auto pf = a.config.inputs.find(p.value);
      const auto qf = b.config.inputs.find(q.value);
      // A format present on one side only is a difference. Once presence agrees, qf is valid
      // whenever pf is, so the dereference on the next line is guarded.
      if ((pf == a.config.inputs.end()) != (qf == b.config.inputs.end())) {
        return fail("input format presence", i);
      }
      if (pf != a.config.inputs.end() && pf->second != qf->second) return fail("input format", i);
    }
    // Only the counts are checked here. The sequence contents need the pairings that the
    // operations add.
    if (x.sequences().size() != y.sequences().size()) return fail("sequence counts differ");
    // Sequences may name values defined later than in the other graph: compare them last.
    if (!same_operations(x.operations(), y.operations(), x.value_shapes(), y.value_shapes(),
                         top_)) {
      // same_operations records in where_ the first place it found a difference.
      return fail(where_);
    }
    for (std::size_t i = 0; i < x.sequences().size(); ++i) {
      const graph::ValueSequence& p = x.sequences()[i];
      const graph::ValueSequence& q = y.sequences()[i];
      if (p.name != q.name || !same_values(p.values, q.values, top_)) return fail("sequence", i);
    }
    if (!same_values(x.outputs(), y.outputs(), top_)) return fail("outputs differ");
    // This also catches values that one graph holds and the other never reaches through inputs,
    // operations or outputs.
    if (x.values().size() != y.values().size()) return fail("top-level value counts differ");
    return ::testing::AssertionSuccess();
  }

 private:
  using Map = std::map<graph::ValueId, graph::ValueId>;
  using Shapes = std::map<graph::ValueId, graph::TensorShape>;

  static ::testing::AssertionResult fail(const std::string& what, std::size_t index) {
    return ::testing::AssertionFailure() << what << ' ' << index << " differs";
  }
  static ::testing::AssertionResult fail(const std::string& what) {
    return ::testing::AssertionFailure() << what;
  }

  // Every value of p must already be paired, and paired with q's value at the same position. A
  // value not yet in the map fails, so a use before its definition counts as a difference.
  static bool same_values(const std::vector<graph::ValueId>& p,
                          const std::vector<graph::ValueId>& q, const Map& map) {
    if (p.size() != q.size()) return false;
    for (std::size_t i = 0; i < p.size(); ++i) {
      const auto found = map.find(p[i]);
      if (found == map.end() || found->second != q[i]) return false;
    }
    return true;
  }

  // A value missing from either shape map counts as a difference, not as a match.
  static bool same_shape(graph::ValueId p, graph::ValueId q, const Shapes& ps, const Shapes& qs) {
    const auto a = ps.find(p);
    const auto b = qs.find(q);
    return a != ps.end() && b != qs.end() && a->second == b->second;
  }

  // Walks both operation lists in order, adding result pairs to map as it goes. Results are added
  // only after an operation's inputs are checked, so an operation cannot appear to read its own
  // result.
  bool same_operations(const std::vector<graph::Operation>& p,
                       const std::vector<graph::Operation>& q, const Shapes& ps,
                       const Shapes& qs, Map& map) {
    if (p.size() != q.size()) return note("operation counts differ");
    for (std::size_t i = 0; i < p.size(); ++i) {
      const graph::Operation& a = p[i];
      const graph::Operation& b = q[i];
      if (!same_values(a.inputs, b.inputs, map)) return note("operation inputs differ", i);
      if (a.results.size() != b.results.size()) return note("operation results differ", i);
      const graph::Repeat* ra = a.kind.get_if<graph::Repeat>();
      const graph::Repeat* rb = b.kind.get_if<graph::Repeat>();
      if ((ra == nullptr) != (rb == nullptr)) return note("operation kinds differ", i);
      if (ra == nullptr) {
        if (a.kind != b.kind) return note("operation kinds differ", i);
      } else {
        if (ra->count != rb->count || ra->carried_inputs != rb->carried_inputs ||
            ra->invariant_inputs != rb->invariant_inputs ||
            ra->iterated_inputs != rb->iterated_inputs ||
            ra->body.arguments.size() != rb->body.arguments.size()) {
          return note("repeat records differ", i);
        }
        // A body gets a fresh map seeded only with its arguments. A body operation that reads a
        // value of the enclosing scope directly therefore fails to match.
        Map body;
        for (std::size_t k = 0; k < ra->body.arguments.size(); ++k) {
          body.emplace(ra->body.arguments[k], rb->body.arguments[k]);
          if (!same_shape(ra->body.arguments[k], rb->body.arguments[k], ra->body.value_shapes,
                          rb->body.value_shapes)) {
            return note("repeat argument shapes differ", i);
          }
        }
        // A nested failure returns without calling note, so where_ keeps the innermost location.
        if (!same_operations(ra->body.operations, rb->body.operations, ra->body.value_shapes,
                             rb->body.value_shapes, body)) {
          return false;
        }
        if (!same_values(ra->body.yields, rb->body.yields, body)) return note("yields differ", i);
        // Comparing sizes makes an extra or missing shape entry in a body count as a difference,
        // even for values no operation compares.
        if (ra->body.value_shapes.size() != rb->body.value_shapes.size()) {
          return note("body shape maps differ", i);
        }
      }
      for (std::size_t k = 0; k < a.results.size(); ++k) {
        // Result shapes are looked up in the enclosing scope's shape maps, ps and qs, not in a
        // body's own.
        if (!same_shape(a.results[k], b.results[k], ps, qs)) return note("result shapes differ", i);
        map.emplace(a.results[k], b.results[k]);
      }
    }
    return true;
  }

  // The index defaults to 0 for count mismatches, which concern the whole list rather than one
  // operation.
  bool note(const std::string& what, std::size_t index = 0) {
    where_ = what + " at operation " + std::to_string(index);
    return false;
  }

  Map top_;
  std::string where_;
};

/// Succeeds when `a` and `b` are the same model up to numbering.
inline ::testing::AssertionResult SameModelUpToNumbering(const Model& a, const Model& b) {
  return SameModel().compare(a, b);
}

/// Succeeds when the two graphs are identical, numbers included.
inline ::testing::AssertionResult SameGraph(const graph::ComputeGraph& a,
                                            const graph::ComputeGraph& b) {
  // Unlike SameModel, this compares ids directly, and it includes the next_value, next_operation
  // and next_sequence counters. Two graphs with equal contents but different reserved numbers
  // therefore differ.
  if (a.inputs() != b.inputs()) return ::testing::AssertionFailure() << "inputs differ";
  if (a.sequences() != b.sequences()) return ::testing::AssertionFailure() << "sequences differ";
  if (a.operations() != b.operations()) return ::testing::AssertionFailure() << "operations differ";
  if (a.outputs() != b.outputs()) return ::testing::AssertionFailure() << "outputs differ";
  if (a.value_shapes() != b.value_shapes()) return ::testing::AssertionFailure() << "shapes differ";
  if (a.next_value() != b.next_value() || a.next_operation() != b.next_operation() ||
      a.next_sequence() != b.next_sequence()) {
    return ::testing::AssertionFailure() << "counters differ";
  }
  return ::testing::AssertionSuccess();
}

}  // namespace vorn::codegen::model::testing
