// print_model: the canonical text of a model.
#include <map>
#include <string>
#include <vector>

#include "text_output.hpp"
#include "vorn/codegen/graph/shape_inference.hpp"
#include "vorn/codegen/model/model.hpp"
#include "vorn/support/print.hpp"

namespace vorn::codegen::model {
namespace {

using detail::append_number;
using detail::append_shape;
using graph::Operation;
using graph::ValueId;
using Shapes = std::map<ValueId, graph::TensorShape>;

// Writes a model's canonical text: a `tiles` line, the inputs, the statements with repeat bodies
// indented inside braces, then `outputs`. `Printer` walks the graph with an explicit stack of
// frames. Each frame maps value ids to `%v` numbers handed out in print order from one counter
// shared by every scope. `body_sizes` counts beforehand how many numbers each repeat body uses, so
// a repeat's results can be numbered past its body before the body is written. Sequences are
// written between top-level statements once their entries have numbers, and `kind_word` gives each
// operation's keyword.
std::string_view kind_word(const graph::OperationKind& kind) {
  using K = graph::OperationKind;
  return kind.visit(support::overloaded{
      [](const K::Gemm&) { return std::string_view("gemm"); },
      [](const K::Gelu&) { return std::string_view("gelu"); },
      [](const K::Add&) { return std::string_view("add"); },
      [](const K::FlashAttention&) { return std::string_view("flash_attention"); },
      [](const K::Repeat&) { return std::string_view("repeat"); },
  });
}

/// How many value numbers each repeat body takes (its arguments and everything created in
/// it, nested bodies included), in the order in which the printer meets the repeats.
std::vector<std::size_t> body_sizes(const std::vector<Operation>& operations) {
  // Pre-order walk: one entry per repeat, in the order `print_repeat_header` consumes them. A
  // body's count is its arguments plus the results of its operations (a nested repeat's own
  // results included) plus each nested body's count. For example, an outer body with 2 arguments,
  // one gemm and an inner repeat (1 argument, 1 result, a gemm inside) gives inner 2 and outer 2 +
  // 1 + 1 + 2 = 6.
  std::vector<std::size_t> sizes;
  struct Visit {
    const std::vector<Operation>* operations;
    std::size_t next;
    std::size_t size_index;  // the entry of `sizes` this body fills; unused at the top
  };
  std::vector<Visit> stack{{&operations, 0, 0}};
  while (!stack.empty()) {
    const std::size_t top = stack.size() - 1;
    if (stack[top].next == stack[top].operations->size()) {
      const std::size_t finished = stack[top].size_index;
      stack.pop_back();
      // After the pop, a remaining size of 1 means the parent is the top level, which has no entry
      // to add to.
      if (stack.size() > 1) sizes[stack.back().size_index] += sizes[finished];
      continue;
    }
    const Operation& operation = (*stack[top].operations)[stack[top].next++];
    // This runs before a repeat's body is pushed, so the repeat's own results count toward the
    // enclosing body.
    if (top > 0) sizes[stack[top].size_index] += operation.results.size();
    if (const graph::Repeat* repeat = operation.kind.get_if<graph::Repeat>()) {
      sizes.push_back(repeat->body.arguments.size());
      stack.push_back({&repeat->body.operations, 0, sizes.size() - 1});
    }
  }
  return sizes;
}

/// Writes a model without recursion: repeat bodies are frames on an explicit stack.
class Printer {
 public:
  explicit Printer(const Model& model)
      : model_(model), graph_(model.graph), sizes_(body_sizes(graph_.operations())) {}

  std::string print() && {
    out_ += "tiles ";
    append_number(out_, model_.config.tile_count);
    out_ += '\n';
    // The top frame is pushed before the inputs because `print_input` numbers inputs in it. It
    // stays on the stack after `print_statements`, so `outputs` can look up its numbers.
    frames_.push_back(Frame{&graph_.operations(), 0, {}, &graph_.value_shapes(), nullptr, 0});
    if (!graph_.inputs().empty()) {
      out_ += '\n';
      for (const graph::GraphInput& input : graph_.inputs()) print_input(input);
    }
    if (!graph_.operations().empty() || !graph_.sequences().empty()) {
      out_ += '\n';
      print_statements();
    }
    out_ += "\noutputs ";
    append_values(graph_.outputs(), frames_.front());
    out_ += '\n';
    return std::move(out_);
  }

 private:
  /// A scope being written: its operations, the canonical numbers of its values, its shapes.
  struct Frame {
    const std::vector<Operation>* operations;
    std::size_t next;
    std::map<ValueId, std::size_t> names;
    const Shapes* shapes;
    const Operation* repeat;  // whose body this is; null at the top level
    std::size_t after;        // the next number once the repeat is written
  };

  std::size_t define(Frame& frame, ValueId value) {
    // `insert_or_assign` means a value defined twice keeps its latest number.
    frame.names.insert_or_assign(value, next_number_);
    return next_number_++;
  }

  void append_value_number(std::size_t number) {
    out_ += "%v";
    append_number(out_, number);
  }

  void append_value(ValueId value, const Frame& frame) {
    const auto found = frame.names.find(value);
    if (found != frame.names.end()) return append_value_number(found->second);
    // Only a hand-made repeat body can name a value it does not define.
    out_ += "%missing_v";
    append_number(out_, value.number);
  }

  void append_values(const std::vector<ValueId>& values, const Frame& frame) {
    out_ += '[';
    for (std::size_t i = 0; i < values.size(); ++i) {
      if (i > 0) out_ += ", ";
      append_value(values[i], frame);
    }
    out_ += ']';
  }

  void append_sequence(graph::ValueSequenceId sequence) {
    // An index past the graph's sequences is still written, but marked as missing.
    out_ += sequence.index() < graph_.sequences().size() ? "@s" : "@missing_s";
    append_number(out_, sequence.index());
  }

  void indent(std::size_t depth) { out_.append(2 * depth, ' '); }

  void append_shape_comment(const std::vector<ValueId>& values, const Shapes& shapes) {
    // With no values, no comment is written. A value with no recorded shape leaves an empty slot
    // after its separator.
    if (values.empty()) return;
    out_ += "  #";
    for (std::size_t i = 0; i < values.size(); ++i) {
      out_ += i == 0 ? " " : ", ";
      const auto found = shapes.find(values[i]);
      if (found != shapes.end()) append_shape(out_, found->second);
    }
  }

  void print_input(const graph::GraphInput& input) {
    out_ += "input ";
    append_value_number(define(frames_.front(), input.value));
    out_ += ' ';
    detail::append_quoted(out_, input.name);
    out_ += input.kind == graph::GraphInputKind::Parameter ? ": parameter " : ": host ";
    append_shape(out_, input.shape);
    if (const auto format = model_.config.inputs.find(input.value);
        format != model_.config.inputs.end()) {
      out_ += ' ';
      detail::append_format(out_, format->second, model_.config.tile_count);
    }
    out_ += '\n';
  }

  /// Writes every sequence whose entries are all defined, in order, from the next one on.
  void print_ready_sequences(bool all) {
    const auto& sequences = graph_.sequences();
    const Frame& top = frames_.front();
    // Sequences are written in index order, so a ready sequence waits behind an earlier one that
    // is not ready. `next_entry_` keeps the scan position between calls, so entries already found
    // are not searched again.
    while (next_sequence_ < sequences.size()) {
      const graph::ValueSequence& sequence = sequences[next_sequence_];
      while (next_entry_ < sequence.values.size() &&
             top.names.contains(sequence.values[next_entry_])) {
        ++next_entry_;
      }
      // With `all` set, as at the end of the top level, a sequence is written even when some
      // entries never got numbers; those entries print as `%missing_v`.
      if (next_entry_ < sequence.values.size() && !all) return;
      out_ += "sequence ";
      append_sequence(graph::ValueSequenceId{static_cast<std::uint32_t>(next_sequence_)});
      out_ += ' ';
      detail::append_quoted(out_, sequence.name);
      out_ += " = ";
      append_values(sequence.values, top);
      out_ += '\n';
      ++next_sequence_;
      next_entry_ = 0;
    }
  }

  void print_statements() {
    while (!frames_.empty()) {
      Frame& frame = frames_.back();
      const std::size_t depth = frames_.size() - 1;
      // Checking before every top-level statement places each sequence right after the statement
      // that defines its last entry.
      if (depth == 0) print_ready_sequences(false);
      if (frame.next < frame.operations->size()) {
        const Operation& operation = (*frame.operations)[frame.next++];
        if (const graph::Repeat* repeat = operation.kind.get_if<graph::Repeat>()) {
          print_repeat_header(operation, *repeat, depth);
        } else {
          print_operation(operation, frame, depth);
        }
        continue;
      }
      if (depth == 0) {
        print_ready_sequences(true);
        return;
      }
      indent(depth);
      out_ += "yield ";
      append_values(frame.repeat->kind.get_if<graph::Repeat>()->body.yields, frame);
      out_ += '\n';
      const Operation& repeat = *frame.repeat;
      // Restores the counter to just past the repeat's results, which were numbered after the
      // whole body.
      next_number_ = frame.after;
      frames_.pop_back();
      indent(depth - 1);
      out_ += '}';
      // The repeat's result shapes come from the enclosing frame, which is the back frame again
      // after the pop.
      append_shape_comment(repeat.results, *frames_.back().shapes);
      out_ += '\n';
    }
  }

  void print_operation(const Operation& operation, Frame& frame, std::size_t depth) {
    indent(depth);
    const Shapes& shapes = *frame.shapes;
    bool inferred = false;
    // Only a single-result operation whose recorded shape equals `infer_shape` gets the short
    // form: no `operation` keyword, and the shape moved into a trailing comment. Every other
    // operation writes `: shape` after each result, using an empty shape when none is recorded.
    if (operation.results.size() == 1) {
      const auto shape = graph::infer_shape(operation.kind, operation.inputs, shapes);
      const auto result = shapes.find(operation.results.front());
      inferred = shape && result != shapes.end() && *shape == result->second;
    }
    for (std::size_t i = 0; i < operation.results.size(); ++i) {
      if (i > 0) out_ += ", ";
      append_value_number(define(frame, operation.results[i]));
      if (!inferred) {
        out_ += ": ";
        const auto found = shapes.find(operation.results[i]);
        append_shape(out_, found != shapes.end() ? found->second : graph::TensorShape{});
      }
    }
    if (!operation.results.empty()) out_ += " = ";
    if (!inferred) out_ += "operation ";
    out_ += kind_word(operation.kind);
    out_ += '(';
    for (std::size_t i = 0; i < operation.inputs.size(); ++i) {
      if (i > 0) out_ += ", ";
      append_value(operation.inputs[i], frame);
    }
    out_ += ')';
    if (inferred) append_shape_comment(operation.results, shapes);
    out_ += '\n';
  }

  void print_repeat_header(const Operation& operation, const graph::Repeat& repeat,
                           std::size_t depth) {
    Frame& frame = frames_.back();
    const std::vector<ValueId>& arguments = repeat.body.arguments;
    // Numbering example: with `start` 5, 2 arguments and a size of 3, the arguments are %v5 and
    // %v6. The body's remaining value is %v7, the repeat's results start at %v8, and after the
    // body the counter resumes past those results.
    const std::size_t start = next_number_;
    // `next_size_` advances in the same pre-order as `body_sizes`, so each repeat gets its own
    // entry.
    const std::size_t size = sizes_[next_size_++];

    // A hand-made record may claim more inputs than the operation has.
    const std::size_t carried = std::min(repeat.carried_inputs, operation.inputs.size());
    // The clamps keep `first + i` inside `operation.inputs`: carried inputs come first, then
    // invariants, and the iterated inputs are taken from `iterated_inputs`, not from the operands.
    const std::size_t invariants =
        std::min(repeat.invariant_inputs, operation.inputs.size() - carried);
    Frame body{&repeat.body.operations, 0, {}, &repeat.body.value_shapes, &operation, 0};
    for (const ValueId argument : arguments) define(body, argument);

    indent(depth);
    next_number_ = start + size;
    for (std::size_t i = 0; i < operation.results.size(); ++i) {
      if (i > 0) out_ += ", ";
      append_value_number(define(frame, operation.results[i]));
    }
    if (!operation.results.empty()) out_ += " = ";
    out_ += "repeat ";
    append_number(out_, repeat.count);
    // `argument` runs on across all three clauses, matching body arguments in the order carried,
    // invariants, iterated. An argument with no body value prints `%missing_argument`.
    std::size_t argument = 0;
    const auto clause = [&](std::string_view name, std::size_t first, std::size_t count,
                            bool iterated) {
      if (count == 0) return;
      out_ += ' ';
      out_ += name;
      out_ += " [";
      for (std::size_t i = 0; i < count; ++i, ++argument) {
        if (i > 0) out_ += ", ";
        if (argument < arguments.size()) {
          append_value(arguments[argument], body);
        } else {
          out_ += "%missing_argument";
        }
        if (iterated) {
          out_ += " in ";
          append_sequence(repeat.iterated_inputs[i]);
        } else {
          out_ += " = ";
          append_value(operation.inputs[first + i], frame);
        }
      }
      out_ += ']';
    };
    clause("carried", 0, carried, false);
    clause("invariants", carried, invariants, false);
    clause("iterated", 0, repeat.iterated_inputs.size(), true);
    out_ += " {\n";

    // The number to resume at once the body is written is past the results just defined. Inside
    // the body, numbering restarts right after the arguments.
    body.after = next_number_;
    next_number_ = start + arguments.size();
    frames_.push_back(std::move(body));
  }

  const Model& model_;
  const graph::ComputeGraph& graph_;
  // Body sizes from `body_sizes`, read in order through `next_size_`.
  std::vector<std::size_t> sizes_;
  std::size_t next_size_ = 0;
  std::vector<Frame> frames_;
  std::size_t next_number_ = 0;
  std::size_t next_sequence_ = 0;
  // How many entries of the current sequence already have numbers in the top frame.
  std::size_t next_entry_ = 0;
  std::string out_;
};

}  // namespace

std::string print_model(const Model& model) { return Printer(model).print(); }

std::ostream& operator<<(std::ostream& out, const Model& model) {
  return out << print_model(model);
}

}  // namespace vorn::codegen::model
