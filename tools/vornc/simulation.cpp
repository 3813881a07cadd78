// Seeded random inputs, the three reference runs and the comparison of their outputs.
#include "simulation.hpp"

#include <algorithm>
#include <bit>
#include <cmath>
#include <limits>
#include <random>
#include <utility>

#include "vorn/codegen/sim.hpp"

namespace vorn::vornc {
namespace {

namespace sim = codegen::sim;

// The largest |a - b| over the elements; NaN when one side of an element is NaN and the other
// is not, or when the shapes differ.
double largest_difference(const sim::Tensor& left, const sim::Tensor& right) {
  // Outputs of different shapes can't be compared element by element, so the result is NaN rather
  // than a number.
  if (left.shape != right.shape || left.data.size() != right.data.size()) {
    return std::numeric_limits<double>::quiet_NaN();
  }
  double largest = 0;
  for (std::size_t i = 0; i < left.data.size(); ++i) {
    const double a = left.data[i];
    const double b = right.data[i];
    // A NaN on both sides counts as agreement. A NaN on one side makes the whole result NaN, which
    // no threshold can pass.
    if (std::isnan(a) || std::isnan(b)) {
      if (std::isnan(a) != std::isnan(b)) return std::numeric_limits<double>::quiet_NaN();
      continue;
    }
    // Skipping equal values avoids inf - inf, which would be NaN. Unequal infinities give an
    // infinite difference.
    if (a == b) continue;  // equal infinities too
    // For example, 0.5 against 0.25 raises `largest` to 0.25.
    largest = std::max(largest, std::abs(a - b));
  }
  return largest;
}

std::string sim_failure(std::string_view level, const sim::SimError& error) {
  return "simulation of the " + std::string(level) + " failed: " + to_string(error);
}

}  // namespace

std::expected<void, std::string> check_simulation_size(const Compilation& compilation) {
  // The size is estimated from the mid-level graph and the tile program, so an oversized model is
  // rejected before any tensor is allocated.
  const sim::SimulationCost cost = sim::simulation_cost(*compilation.lowered, *compilation.program);
  // Elements are checked before work, so a model over both limits is reported for its elements.
  if (cost.elements > max_simulated_elements) {
    return std::unexpected("the model is too large to simulate: its values hold " +
                           std::to_string(cost.elements) + " elements, more than " +
                           std::to_string(max_simulated_elements));
  }
  if (cost.work > max_simulated_work) {
    return std::unexpected("the model is too large to simulate: it takes about " +
                           std::to_string(cost.work) + " element operations, more than " +
                           std::to_string(max_simulated_work));
  }
  return {};
}

bool Simulation::tiles_exact() const {
  for (const OutputComparison& output : outputs) {
    // With no outputs this gives true.
    if (!output.tiles_exact) return false;
  }
  return true;
}

std::vector<sim::Tensor> random_inputs(const codegen::graph::ComputeGraph& graph,
                                       std::uint64_t seed) {
  // One generator feeds all inputs in order, so each input's values depend on the seed and on the
  // sizes of the inputs before it.
  std::mt19937_64 generator(seed);
  std::uniform_real_distribution<float> uniform(-1.0F, 1.0F);
  std::vector<sim::Tensor> inputs;
  inputs.reserve(graph.inputs().size());
  for (const codegen::graph::GraphInput& input : graph.inputs()) {
    sim::Tensor tensor{input.shape, {}};
    // Each tensor gets exactly as many elements as its shape holds, and each is drawn in turn.
    tensor.data.resize(static_cast<std::size_t>(input.shape.elements()));
    for (float& element : tensor.data) element = uniform(generator);
    inputs.push_back(std::move(tensor));
  }
  return inputs;
}

std::expected<Simulation, std::string> simulate(const Compilation& compilation,
                                                const std::vector<sim::Tensor>& inputs) {
  // The three levels run in order on the same inputs. The first failure is returned, and the later
  // levels don't run.
  const auto graph_outputs = sim::evaluate(compilation.graph, inputs);
  if (!graph_outputs) return std::unexpected(sim_failure("graph", graph_outputs.error()));
  const auto mid_outputs = sim::evaluate(*compilation.lowered, inputs);
  if (!mid_outputs) return std::unexpected(sim_failure("mid-level graph", mid_outputs.error()));
  const auto tile_outputs = sim::simulate(*compilation.program, inputs);
  if (!tile_outputs) return std::unexpected(sim_failure("tile program", tile_outputs.error()));
  // The outputs are paired by index, so all three levels must give the same number of them.
  if (graph_outputs->size() != mid_outputs->size() || mid_outputs->size() != tile_outputs->size()) {
    return std::unexpected(std::string("the levels give different numbers of outputs"));
  }
  Simulation simulation;
  simulation.outputs.reserve(mid_outputs->size());
  for (std::size_t i = 0; i < mid_outputs->size(); ++i) {
    // Graph against mid-level is compared only by value. Mid-level against tiles is compared both
    // by value and bit for bit, and only the bit test decides "bit-exact".
    simulation.outputs.push_back(
        OutputComparison{largest_difference((*graph_outputs)[i], (*mid_outputs)[i]),
                         largest_difference((*mid_outputs)[i], (*tile_outputs)[i]),
                         sim::same_bits((*mid_outputs)[i], (*tile_outputs)[i])});
  }
  return simulation;
}

void print_simulation(std::ostream& out, const Compilation& compilation,
                      const Simulation& simulation) {
  out << "simulation (seed " << simulation_seed << ", inputs uniform in [-1, 1)):\n";
  const std::vector<codegen::graph::ValueId>& outputs = compilation.graph.outputs();
  for (std::size_t i = 0; i < simulation.outputs.size(); ++i) {
    const OutputComparison& output = simulation.outputs[i];
    out << "  output " << i;
    // The graph's value id and shape are printed only for outputs the graph itself lists.
    if (i < outputs.size()) {
      out << " (" << outputs[i];
      // The shape appears only when the graph can give one for the value.
      if (const auto shape = compilation.graph.value_shape(outputs[i])) out << ' ' << *shape;
      out << ')';
    }
    out << ": graph vs mid " << output.graph_to_mid << ", mid vs tiles " << output.mid_to_tiles
        << (output.tiles_exact ? " (bit-exact)" : " (DIFFERS)") << '\n';
  }
}

}  // namespace vorn::vornc
