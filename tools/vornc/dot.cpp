// The Graphviz rendering of a mid-level graph: values, operations and repeat clusters.
#include "dot.hpp"

#include <cstddef>
#include <set>
#include <string>
#include <string_view>

#include "vorn/support/print.hpp"
#include "vorn/support/tagged.hpp"

namespace vorn::vornc {
namespace {

namespace mid = codegen::mid;
using K = mid::MidOperationKind;
using support::to_text;

// `text` as a double-quoted Graphviz string.
std::string quoted(std::string_view text) {
  // Backslash and double quote get a preceding backslash, and a newline becomes the two characters
  // \n, which Graphviz shows as a line break. For example, a"b becomes "a\"b".
  std::string result = "\"";
  for (const char c : text) {
    if (c == '"' || c == '\\') result += '\\';
    if (c == '\n') {
      result += "\\n";
      continue;
    }
    result += c;
  }
  return result + '"';
}

// Walks the mid graph once and writes nodes and edges to out_ as it goes. Values are named
// v<number>, operations op<counter> and repeat clusters cluster_<counter>. Both counters persist
// across nested regions, so every name is unique in the whole digraph.
class DotWriter {
 public:
  DotWriter(std::ostream& out, const mid::MidGraph& graph) : out_(out), graph_(graph) {
    // The outputs are collected up front so value() can give an output a double border wherever it
    // is drawn, including inside a repeat cluster.
    for (const mid::MidValueId output : graph.outputs) outputs_.insert(output);
  }

  void write() {
    out_ << "digraph mid {\n  node [fontname=\"monospace\", fontsize=10];\n"
            "  edge [fontname=\"monospace\", fontsize=9];\n";
    for (const mid::MidInput& input : graph_.inputs) {
      // The label of a graph input carries its quoted name and its kind after the value id, and
      // the node is drawn as a house.
      value(input.value, "\"" + input.name + "\" " + to_text(input.kind), 1, "house");
    }
    region(graph_.operations, 1);
    out_ << "}\n";
  }

 private:
  // A value node; outputs get a double border.
  void value(mid::MidValueId id, const std::string& note, std::size_t indent,
             std::string_view shape = "ellipse") {
    // Looks the value up by id.index() in graph_.values, so the id must be in range. The label is
    // the id, the optional note, then the shape and precision on a second line.
    const mid::TensorType& type = graph_.values[id.index()].tensor_type;
    std::string label = to_text(id);
    if (!note.empty()) label += ' ' + note;
    label += '\n' + to_text(type.shape) + ' ' + to_text(type.format.precision);
    out_ << std::string(indent * 2, ' ') << 'v' << id.number << " [shape=" << shape
         << ", label=" << quoted(label);
    if (outputs_.contains(id)) out_ << ", peripheries=2";
    out_ << "];\n";
  }

  void edge(std::string_view from, std::string_view to, std::size_t indent,
            std::string_view attributes = {}) {
    out_ << std::string(indent * 2, ' ') << from << " -> " << to;
    if (!attributes.empty()) out_ << " [" << attributes << ']';
    out_ << ";\n";
  }

  // This must produce the same name that value() writes as 'v' << id.number, or the edges would
  // point at new, unlabelled nodes.
  static std::string node(mid::MidValueId id) { return 'v' + std::to_string(id.number); }

  void operation(const mid::MidOperation& operation, std::string label, std::string_view style,
                 std::size_t indent) {
    // Each call takes a fresh counter value, so two operations with identical labels still get
    // distinct nodes.
    const std::string name = "op" + std::to_string(next_operation_++);
    if (operation.source) label += "\nfor " + to_text(*operation.source);
    label += "\ncost " + std::to_string(operation.estimated_cost);
    out_ << std::string(indent * 2, ' ') << name << " [shape=box" << style
         << ", label=" << quoted(label) << "];\n";
    // Each result is declared right after its producer, at the producer's indent, so the value
    // node lands in the same region as the operation that makes it.
    for (const mid::MidValueId input : operation.inputs) edge(node(input), name, indent);
    for (const mid::MidValueId result : operation.results) {
      value(result, "", indent);
      edge(name, node(result), indent);
    }
  }

  // Draws the body as a cluster, then wires the outer operation to it. Operands feed the body
  // arguments by position, and the iterated input sets feed the arguments that follow the
  // operands. Each yield feeds the result at the same position.
  void repeat(const mid::MidOperation& operation, const K::Repeat& loop, std::size_t indent) {
    const std::string pad(indent * 2, ' ');
    out_ << pad << "subgraph cluster_" << next_cluster_++ << " {\n"
         << pad << "  label="
         << quoted("Repeat x" + std::to_string(loop.count) +
                   (operation.source ? " for " + to_text(*operation.source) : std::string()) +
                   ", cost " + std::to_string(operation.estimated_cost))
         << ";\n"
         << pad << "  style=rounded;\n";
    for (const mid::MidValueId argument : loop.body.arguments) value(argument, "", indent + 1);
    region(loop.body.operations, indent + 1);
    out_ << pad << "}\n";

    const std::vector<mid::MidValueId>& arguments = loop.body.arguments;
    // Bounding by both sizes skips surplus operands or arguments instead of indexing past either
    // vector. With 3 operands and carried_inputs 1, operand 0 is drawn as carried and operands 1
    // and 2 as invariant.
    for (std::size_t i = 0; i < operation.inputs.size() && i < arguments.size(); ++i) {
      edge(node(operation.inputs[i]), node(arguments[i]), indent,
           i < loop.carried_inputs ? "style=dashed, label=\"carried\""
                                   : "style=dashed, label=\"invariant\"");
    }
    for (std::size_t s = 0; s < loop.iterated_inputs.size(); ++s) {
      // Iterated arguments follow the ordinary operands in the body's argument list, so set s maps
      // to argument inputs.size() + s. With 3 operands, set 0 feeds argument 3. Every entry of a
      // set gets its own dotted edge to that one argument.
      const std::size_t position = operation.inputs.size() + s;
      if (position >= arguments.size()) break;
      for (const mid::MidValueId entry : loop.iterated_inputs[s]) {
        edge(node(entry), node(arguments[position]), indent, "style=dotted, label=\"iterated\"");
      }
    }
    for (std::size_t i = 0; i < operation.results.size(); ++i) {
      // Results are declared outside the cluster, at the outer indent, so they belong to the
      // enclosing region and not to the body.
      value(operation.results[i], "", indent);
      if (i < loop.body.yields.size()) {
        edge(node(loop.body.yields[i]), node(operation.results[i]), indent,
             "style=dashed, label=\"yield\"");
      }
    }
  }

  // Kernels and conversions both become boxes, with conversions dashed. A repeat goes through
  // repeat(), which calls region again for its body one level deeper.
  void region(const std::vector<mid::MidOperation>& operations, std::size_t indent) {
    for (const mid::MidOperation& op : operations) {
      op.kind.visit(support::overloaded{
          [&](const K::Kernel& kernel) { operation(op, to_text(kernel.kernel), "", indent); },
          [&](const K::CastPrecision& cast) {
            operation(op, "CastPrecision\n" + to_text(cast.from) + " -> " + to_text(cast.to),
                      ", style=dashed", indent);
          },
          [&](const K::Rearrange& rearrange) {
            operation(
                op, "Rearrange\nfrom " + to_text(rearrange.from) + "\nto " + to_text(rearrange.to),
                ", style=dashed", indent);
          },
          [&](const K::Repeat& loop) { repeat(op, loop, indent); },
      });
    }
  }

  // The writer holds references only, so the stream and the graph must outlive it; write_dot uses
  // it as a temporary.
  std::ostream& out_;
  const mid::MidGraph& graph_;
  std::set<mid::MidValueId> outputs_;
  std::size_t next_operation_ = 0;
  std::size_t next_cluster_ = 0;
};

}  // namespace

void write_dot(std::ostream& out, const mid::MidGraph& graph) {
  DotWriter(out, graph).write();
}

}  // namespace vorn::vornc
