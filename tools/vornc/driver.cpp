// The driver: reads the model, runs the stages the options ask for and writes the output.
#include "driver.hpp"

#include <sstream>
#include <string>
#include <string_view>

#include "compilation.hpp"
#include "dot.hpp"
#include "explain.hpp"
#include "model_source.hpp"
#include "output_file.hpp"
#include "report.hpp"
#include "simulation.hpp"
#include "vorn/codegen/model.hpp"

namespace vorn::vornc {
namespace {

namespace model = codegen::model;

// One run of the tool. Everything the stages print collects in output_ and reaches out or the
// output file only after every requested stage succeeded, so a failing run writes nothing to its
// destination.
class Run {
 public:
  Run(const Options& options, std::ostream& err)
      : options_(options), name_(model_name(options.model)), err_(err) {}

  int operator()(std::istream& in, std::ostream& out) {
    // This check runs before the model is read, so --tiles 0 fails without consuming standard
    // input. Its message is prefixed with vornc, not with the model name.
    if (options_.tiles && *options_.tiles == 0) {
      err_ << "vornc: error: --tiles 0: a model needs at least one tile\n";
      return 1;
    }
    const auto text = read_model(options_.model, in);
    if (!text) return fail(text.error());
    if (!compile(*text)) return 1;
    // Takes the buffered text out of the string stream; output_ is not used after this.
    const std::string output = std::move(output_).str();
    if (!options_.output) {
      out << output << std::flush;
      // After the flush the stream's state shows whether the write held, and a failed write
      // becomes exit status 1.
      return out ? 0 : fail("cannot write to standard output");
    }
    // File errors are prefixed with vornc, not with the model name, because they concern FILE and
    // not the model.
    if (const auto written = write_file_atomically(*options_.output, output); !written) {
      err_ << "vornc: error: " << written.error() << '\n';
      return 1;
    }
    return 0;
  }

 private:
  int fail(std::string_view message) {
    err_ << name_ << ": error: " << message << '\n';
    return 1;
  }

  // Runs every stage, writing what the options ask for to `output_`; false after reporting
  // the first failure.
  bool compile(const std::string& text) {
    model::ParseOptions parse_options;
    // An unset tiles optional leaves the model's own tile count; a set one overrides it while
    // parsing.
    parse_options.tile_count = options_.tiles;
    auto parsed = model::parse_model(text, parse_options);
    if (!parsed) {
      err_ << name_ << ':' << parsed.error().line << ':' << parsed.error().column
           << ": error: " << parsed.error().message() << '\n';
      return false;
    }
    // The model is printed here because the next line moves the graph and config out of parsed.
    if (options_.emit == EmitKind::Graph) output_ << model::print_model(*parsed);
    // The aggregate fills graph and config and leaves costs, lowered and program
    // default-constructed; residency is set on the next line.
    Compilation compilation{std::move(parsed->graph), std::move(parsed->config), {}, {}, {}};
    compilation.residency = options_.residency.value_or(codegen::low::Residency::AllShards);

    if (const auto lowered = lower_mid(compilation, options_.verify); !lowered) {
      fail(lowered.error());
      return false;
    }
    if (options_.emit == EmitKind::Mid) output_ << *compilation.lowered << '\n';
    // Mid and dot need only the mid-level result, so they are written before tile lowering. A
    // later tile failure still returns false, and the buffered text is then dropped.
    if (options_.emit == EmitKind::Dot) write_dot(output_, *compilation.lowered);

    if (const auto tiled = lower_low(compilation, options_.verify); !tiled) {
      fail(tiled.error());
      return false;
    }
    if (options_.emit == EmitKind::Low) output_ << *compilation.program << '\n';
    if (options_.emit == EmitKind::Report) {
      // The residency is passed still optional, not the resolved value used for lowering.
      report(output_, *compilation.lowered, *compilation.program, options_.residency);
    }

    if (options_.explain) {
      explain(output_, compilation.graph, compilation.config, compilation.costs,
              *compilation.lowered);
    }
    // Simulation runs last, so its table follows any other text written to output_.
    if (options_.simulate) return simulate_all(compilation);
    return true;
  }

  bool simulate_all(const Compilation& compilation) {
    // The size check runs before random inputs are built for the graph.
    if (const auto size = check_simulation_size(compilation); !size) {
      fail(size.error());
      return false;
    }
    const auto simulation =
        simulate(compilation, random_inputs(compilation.graph, simulation_seed));
    if (!simulation) {
      fail(simulation.error());
      return false;
    }
    // A mismatch is a failure: the comparison table goes to err_ inside the message, and nothing
    // is added to output_.
    if (!simulation->tiles_exact()) {
      std::ostringstream details;
      print_simulation(details, compilation, *simulation);
      fail("the tile program computes other outputs than the mid-level graph\n" + details.str());
      return false;
    }
    print_simulation(output_, compilation, *simulation);
    return true;
  }

  const Options& options_;
  const std::string name_;
  std::ostream& err_;
  std::ostringstream output_;
};

}  // namespace

int run(const Options& options, std::istream& in, std::ostream& out, std::ostream& err) {
  return Run(options, err)(in, out);
}

}  // namespace vorn::vornc
