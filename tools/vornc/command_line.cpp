// The command line of vornc, parsed by CLI11.
#include "command_line.hpp"

#include <CLI/CLI.hpp>

#include <map>
#include <string>

namespace vorn::vornc {

// Builds a CLI11 app whose options write straight into a local Options, parses argv, and returns
// either the filled Options or an exit status. --emit and --residency are read as strings first
// and mapped to enums only after a successful parse, so an option that is not given leaves its
// Options field at its default.
std::variant<Options, int> parse_command_line(int argc, const char* const* argv) {
  CLI::App app{"Compiles a Vorn21 model file through the mid level to a tile program.", "vornc"};
  app.footer(
      "Exit status: 0 on success, 1 when the model or a stage fails, 2 on a bad command line.\n"
      "Errors go to standard error; nothing is written to FILE unless everything succeeded.");
  Options options;
  app.add_option("MODEL", options.model, "The model file (.vorn), or - for standard input")
      ->required();
  app.add_option("--tiles", options.tiles,
                 "Compile for N tiles instead of the model's tile count; layouts written "
                 "without a tile count spread over N")
      ->type_name("N");
  // The keys must stay in step with the IsMember list on --emit below. That check rejects every
  // other word before the kinds.at lookup runs, so the lookup cannot miss for a value that parsed.
  const std::map<std::string, EmitKind> kinds{{"graph", EmitKind::Graph},
                                              {"mid", EmitKind::Mid},
                                              {"low", EmitKind::Low},
                                              {"dot", EmitKind::Dot},
                                              {"report", EmitKind::Report}};
  std::string emit;
  app.add_option("--emit", emit,
                 "Print the model in its own format (graph), the mid-level graph (mid), the tile "
                 "program (low), a Graphviz graph of the mid-level program (dot), or the costs, "
                 "conversions, exchange traffic and tile memory (report)")
      ->type_name("KIND")
      ->check(CLI::IsMember({"graph", "mid", "low", "dot", "report"}));
  // As with kinds, the keys must match the IsMember list on --residency, or residencies.at would
  // throw after a successful parse.
  const std::map<std::string, codegen::low::Residency> residencies{
      {"all", codegen::low::Residency::AllShards},
      {"needed", codegen::low::Residency::NeededShards}};
  std::string residency;
  app.add_option("--residency", residency,
                 "Copy every shard of every input to each kernel run's tile (all, the default) "
                 "or only the shards holding elements the run reads (needed); the report then "
                 "shows the copies and bytes moved and their lower bound")
      ->type_name("MODE")
      ->check(CLI::IsMember({"all", "needed"}));
  app.add_flag("--verify", options.verify,
               "Check the mid-level graph and the tile program with their verifiers");
  app.add_flag("--simulate", options.simulate,
               "Run the graph, the mid-level graph and the tile program on seeded random inputs "
               "and print the largest difference per output; fails when the tile program "
               "differs from the mid-level graph");
  app.add_flag("--explain", options.explain,
               "For every operation, print each matching kernel candidate with its conversion, "
               "kernel and total cost, and which one was chosen and why");
  app.add_option("-o,--output", options.output,
                 "Write the output to FILE instead of standard output")
      ->type_name("FILE");
  try {
    app.parse(argc, argv);
  } catch (const CLI::ParseError& error) {
    // app.exit prints the help or the parse error and returns CLI11's status. --help yields 0,
    // which is passed through so main exits cleanly; every nonzero status is collapsed to 2.
    const int status = app.exit(error);
    return status == 0 ? 0 : 2;
  }
  // emit stays empty only when --emit was absent, because the check rejects every word outside the
  // set. Then options.emit keeps its default.
  if (!emit.empty()) options.emit = kinds.at(emit);
  // Without --residency the optional stays unset. The driver then falls back to AllShards for
  // lowering but hands report the unset value.
  if (!residency.empty()) options.residency = residencies.at(residency);
  return options;
}

}  // namespace vorn::vornc
