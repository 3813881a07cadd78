// Running a compilation on seeded random inputs at all three levels and comparing the outputs.
#pragma once

#include <cstddef>
#include <cstdint>
#include <expected>
#include <ostream>
#include <string>
#include <vector>

#include "compilation.hpp"
#include "vorn/codegen/sim/tensor.hpp"

namespace vorn::vornc {

/// The seed of the random inputs of `--simulate`.
inline constexpr std::uint64_t simulation_seed = 21;

/// One output at the three levels: the largest absolute element difference between the graph
/// and the mid-level graph, and between the mid-level graph and the tile program (NaN when
/// only one side of some element is NaN), and whether the tile program gave the mid-level
/// graph's bits exactly.
struct OutputComparison {
  double graph_to_mid;
  double mid_to_tiles;
  bool tiles_exact;
};

/// The outputs of a simulation, in output order.
struct Simulation {
  std::vector<OutputComparison> outputs;

  /// True when the tile program gave exactly the mid-level graph's outputs.
  [[nodiscard]] bool tiles_exact() const;
};

/// The most elements (`SimulationCost::elements`) and element operations
/// (`SimulationCost::work`) that `--simulate` takes on. Beyond either the simulation would
/// exhaust memory or run for hours.
inline constexpr std::uint64_t max_simulated_elements = std::uint64_t{1} << 28;
inline constexpr std::uint64_t max_simulated_work = std::uint64_t{1} << 34;

/// Nothing when `compilation` (both lowerings done) is small enough to simulate, else why not.
[[nodiscard]] std::expected<void, std::string> check_simulation_size(
    const Compilation& compilation);

/// One tensor per graph input of `graph`, in input order, with elements drawn uniformly from
/// [-1, 1) by a generator seeded with `seed`.
[[nodiscard]] std::vector<codegen::sim::Tensor> random_inputs(
    const codegen::graph::ComputeGraph& graph, std::uint64_t seed);

/// Evaluates the graph and the mid-level graph and simulates the tile program of
/// `compilation` (both lowerings done) on `inputs`, and compares their outputs. Error: the
/// reference semantics' error, rendered.
[[nodiscard]] std::expected<Simulation, std::string> simulate(
    const Compilation& compilation, const std::vector<codegen::sim::Tensor>& inputs);

/// `simulation (seed 21, inputs uniform in [-1, 1)):` and one line per output with its
/// graph value, shape and the two largest differences.
void print_simulation(std::ostream& out, const Compilation& compilation,
                      const Simulation& simulation);

}  // namespace vorn::vornc
