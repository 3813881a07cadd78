// The explanation of kernel choices: plans re-priced through the mid level's public API.
#include "explain.hpp"

#include <cstddef>
#include <map>
#include <string>
#include <vector>

#include "vorn/codegen/mid/lowering.hpp"
#include "vorn/codegen/mid/plan_cost.hpp"
#include "vorn/support/print.hpp"
#include "vorn/support/tagged.hpp"

namespace vorn::vornc {
namespace {

namespace graph = codegen::graph;
namespace mid = codegen::mid;
using K = mid::MidOperationKind;

using OperationIndex = std::map<graph::OperationId, const graph::Operation*>;

// Recurses into repeat bodies so that nested operations at any depth can be found by id. The
// stored pointers stay valid only while the graph's operation vectors stay alive and unchanged.
// emplace keeps the first entry when an id repeats.
void index_operations(const std::vector<graph::Operation>& operations, OperationIndex& index) {
  for (const graph::Operation& operation : operations) {
    index.emplace(operation.id, &operation);
    if (const graph::Repeat* repeat = operation.kind.get_if<graph::Repeat>()) {
      index_operations(repeat->body.operations, index);
    }
  }
}

bool is_conversion(const mid::MidOperation& operation) {
  return operation.kind.is<K::CastPrecision>() || operation.kind.is<K::Rearrange>();
}

// The positions in `config.kernel_candidates` of `plans`, which `mid::plans` returned in
// configuration order.
std::vector<std::size_t> candidate_numbers(const std::vector<mid::Plan>& plans,
                                           const mid::LoweringConfig& config) {
  // Precondition: plans come in the same order as config.kernel_candidates. Each plan takes the
  // next candidate with the same kernel and requirements, scanning forward only. With candidates
  // [A f16, B, A f32] and plans [A f32], next skips 0 and 1 and yields 2. A plan with no match
  // gets the candidate count as its number.
  std::vector<std::size_t> numbers;
  numbers.reserve(plans.size());
  std::size_t next = 0;
  for (const mid::Plan& plan : plans) {
    while (next < config.kernel_candidates.size() &&
           (config.kernel_candidates[next].kernel != plan.kernel ||
            config.kernel_candidates[next].requirements() != plan.requirements)) {
      ++next;
    }
    // The post-increment starts the next plan's scan after this candidate, so two plans never take
    // the same position.
    numbers.push_back(next++);
  }
  return numbers;
}

// `(F16, F16 -> F32)`: the precisions a plan's operands and result are required in, which
// tell apart candidates of the same kernel.
std::string precisions(const mid::KernelRequirements& requirements) {
  std::string text = "(";
  for (std::size_t i = 0; i < requirements.inputs.size(); ++i) {
    if (i > 0) text += ", ";
    text += support::to_text(requirements.inputs[i].format.precision);
  }
  return text + " -> " + support::to_text(requirements.output.format.precision) + ')';
}

class Explainer {
 public:
  Explainer(std::ostream& out, const graph::ComputeGraph& graph, const mid::LoweringConfig& config,
            const mid::CostModel& costs, const mid::MidGraph& lowered)
      : out_(out), config_(config), costs_(costs), lowered_(lowered) {
    index_operations(graph.operations(), operations_);
  }

  // The conversions map is local to each call, so a repeat body and its enclosing region never see
  // each other's conversions. Each conversion is recorded as it is reached, so only conversions
  // placed before a kernel can be traced from it.
  void region(const std::vector<mid::MidOperation>& operations, std::size_t indent) {
    // The conversion that produced each value of this region, to find the value an operand
    // was converted from.
    std::map<mid::MidValueId, const mid::MidOperation*> conversions;
    for (const mid::MidOperation& operation : operations) {
      operation.kind.visit(support::overloaded{
          [&](const K::Kernel&) { kernel(operation, conversions, indent); },
          [&](const K::CastPrecision&) { conversions.emplace(operation.results[0], &operation); },
          [&](const K::Rearrange&) { conversions.emplace(operation.results[0], &operation); },
          [&](const K::Repeat& repeat) { this->repeat(operation, repeat, indent); },
      });
    }
  }

 private:
  // Returns nullptr when the operation has no source or the source id is not in the index.
  const graph::Operation* source(const mid::MidOperation& operation) const {
    if (!operation.source) return nullptr;
    const auto found = operations_.find(*operation.source);
    return found == operations_.end() ? nullptr : found->second;
  }

  // The type an operand had before the conversions the lowering made for `operation`.
  const mid::TensorType& unconverted(
      mid::MidValueId value, const mid::MidOperation& operation,
      const std::map<mid::MidValueId, const mid::MidOperation*>& conversions) const {
    // Walks back through the conversions lowered for the same graph operation. If op 7's operand
    // came from a rearrange of a cast, both made for op 7, the value steps to the rearrange's
    // input and then to the cast's input. The walk stops at a value made for another operation, so
    // conversions shared with earlier operations are not undone.
    for (auto found = conversions.find(value);
         found != conversions.end() && found->second->source == operation.source &&
         is_conversion(*found->second);
         found = conversions.find(value)) {
      value = found->second->inputs[0];
    }
    return lowered_.values[value.index()].tensor_type;
  }

  void kernel(const mid::MidOperation& operation,
              const std::map<mid::MidValueId, const mid::MidOperation*>& conversions,
              std::size_t indent) {
    const std::string pad(indent, ' ');
    const graph::Operation* graph_operation = source(operation);
    // Without a graph source, or with other than one result, there is no single output shape to
    // ask the plan API about, so the mid operation is printed as it stands.
    if (graph_operation == nullptr || operation.results.size() != 1) {
      out_ << pad << operation << '\n';
      return;
    }
    out_ << pad << *graph_operation << '\n';
    std::vector<mid::TensorType> inputs;
    inputs.reserve(operation.inputs.size());
    for (std::size_t i = 0; i < operation.inputs.size(); ++i) {
      inputs.push_back(unconverted(operation.inputs[i], operation, conversions));
      // The input's name comes from graph_operation->inputs at the same index, so the mid operands
      // and graph inputs are taken to line up by position.
      out_ << pad << "  input " << graph_operation->inputs[i] << ": " << inputs.back() << '\n';
    }
    const graph::TensorShape& output =
        lowered_.values[operation.results[0].index()].tensor_type.shape;

    // Plans are computed again from the pre-conversion input types and the result shape. Each is
    // priced with the same cost model, so every total includes the conversions that plan needs.
    const std::vector<mid::Plan> plans = mid::plans(*graph_operation, inputs, output, config_);
    const std::vector<std::size_t> numbers = candidate_numbers(plans, config_);
    std::vector<mid::PlanCost> priced;
    priced.reserve(plans.size());
    for (const mid::Plan& plan : plans) {
      priced.push_back(mid::plan_cost(plan, inputs, output, costs_));
    }
    // When cheapest_plan returns no index, the comparison i == chosen is false for every i, and no
    // line is marked.
    const std::optional<std::size_t> chosen = mid::cheapest_plan(priced);
    for (std::size_t i = 0; i < plans.size(); ++i) {
      out_ << pad << "  candidate " << numbers[i] << ' ' << plans[i].kernel << ' '
           << precisions(plans[i].requirements) << ": " << priced[i];
      if (i == chosen) out_ << "  <- chosen, " << reason(priced, i, numbers);
      out_ << '\n';
    }
  }

  // Only candidates after the chosen one are searched for an equal total, which is what the
  // wording "the earlier of a tie" relies on. Totals [5, 3, 3] with chosen 1 give "the earlier of
  // a tie with candidate" followed by numbers[2].
  static std::string reason(const std::vector<mid::PlanCost>& priced, std::size_t chosen,
                            const std::vector<std::size_t>& numbers) {
    std::string tied;
    for (std::size_t i = chosen + 1; i < priced.size(); ++i) {
      if (priced[i].total == priced[chosen].total) {
        tied += (tied.empty() ? "" : ", ") + std::to_string(numbers[i]);
      }
    }
    if (tied.empty()) return priced.size() == 1 ? "the only candidate" : "the cheapest";
    return "the earlier of a tie with candidate " + tied;
  }

  // Whatever the count, the body is explained once, two columns deeper, with a header naming the
  // graph operation's results when the repeat has a source.
  void repeat(const mid::MidOperation& operation, const K::Repeat& repeat, std::size_t indent) {
    const std::string pad(indent, ' ');
    if (const graph::Operation* graph_operation = source(operation)) {
      out_ << pad << graph_operation->id << ": ";
      support::print_list(out_, graph_operation->results);
      out_ << " = Repeat x" << repeat.count << ", body lowered once:\n";
    } else {
      out_ << pad << "Repeat x" << repeat.count << ", body lowered once:\n";
    }
    region(repeat.body.operations, indent + 2);
  }

  std::ostream& out_;
  const mid::LoweringConfig& config_;
  const mid::CostModel& costs_;
  const mid::MidGraph& lowered_;
  OperationIndex operations_;
};

}  // namespace

void explain(std::ostream& out, const graph::ComputeGraph& graph, const mid::LoweringConfig& config,
             const mid::CostModel& costs, const mid::MidGraph& lowered) {
  // The walk starts at the top-level operations with no indent.
  Explainer(out, graph, config, costs, lowered).region(lowered.operations, 0);
}

}  // namespace vorn::vornc
