// vornc as a program: its outputs, exit statuses, error messages and output files.
#include <gtest/gtest.h>

#include <sys/wait.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

namespace vorn::vornc {
namespace {

namespace fs = std::filesystem;

// The exit status, or -1 when the program did not exit normally, and the captured standard output
// and standard error.
struct Result {
  int status;
  std::string out;
  std::string err;
};

// Reads the whole file as bytes.
std::string read(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  std::ostringstream text;
  text << in.rdbuf();
  return text.str();
}

void write(const fs::path& path, const std::string& text) {
  std::ofstream(path, std::ios::binary) << text;
}

// Wraps the argument in single quotes for the shell, with each embedded quote written as '\''
// (close, escaped quote, reopen). For example, it's becomes 'it'\''s'.
std::string quoted(const std::string& argument) {
  std::string result = "'";
  for (const char c : argument) result += c == '\'' ? std::string("'\\''") : std::string(1, c);
  return result + "'";
}

std::string model(const std::string& name) {
  // VORN_MODELS_DIR is given by the build and names the directory of the sample models.
  return std::string(VORN_MODELS_DIR) + "/" + name;
}

// Each test works in its own directory, where `vornc` runs with the given standard input.
class Vornc : public ::testing::Test {
 protected:
  void SetUp() override {
    // Each test gets a directory named after it, and any leftover directory from an earlier run is
    // removed first.
    directory = fs::temp_directory_path() /
                ("vornc_driver_" +
                 std::string(::testing::UnitTest::GetInstance()->current_test_info()->name()));
    fs::remove_all(directory);
    fs::create_directories(directory / "work");
  }
  void TearDown() override { fs::remove_all(directory); }

  Result run(const std::vector<std::string>& arguments, const std::string& input = "") const {
    // The standard input file is rewritten on every run and is empty unless `input` is given.
    write(directory / "stdin", input);
    std::string command =
        "cd " + quoted((directory / "work").string()) + " && " + quoted(VORNC_PATH);
    for (const std::string& argument : arguments) command += ' ' + quoted(argument);
    command += " <" + quoted((directory / "stdin").string()) + " >" +
               quoted((directory / "stdout").string()) + " 2>" +
               quoted((directory / "stderr").string());
    // std::system returns a wait status, which WIFEXITED and WEXITSTATUS decode into the program's
    // exit code.
    const int status = std::system(command.c_str());
    return Result{WIFEXITED(status) ? WEXITSTATUS(status) : -1, read(directory / "stdout"),
                  read(directory / "stderr")};
  }

  // Writes `text` as work/m.vorn and returns its path relative to the work directory.
  std::string model_file(const std::string& text) const {
    // Each call overwrites the model of the previous call.
    write(directory / "work" / "m.vorn", text);
    return "m.vorn";
  }

  fs::path directory;
};

TEST_F(Vornc, EmitsEveryKindOnStandardOutput) {
  struct Case {
    const char* kind;
    const char* begins;
  };
  // Each kind is checked only by the beginning of its output on the mlp model.
  const Case cases[] = {{"graph", "tiles 4\n\ninput %v0 \"x\": host [16, 64] F16 row_sharded\n"},
                        {"mid", "mid graph {\n  input %0 \"x\": Host [16, 64] F16"},
                        {"low", "program on 4 tiles\ninputs:\n"},
                        {"dot", "digraph mid {\n"},
                        {"report", "estimated cost:\n  op0 Gemm"}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.kind);
    const Result result = run({model("mlp.vorn"), "--emit", c.kind});
    EXPECT_EQ(result.status, 0);
    EXPECT_EQ(result.err, "");
    EXPECT_TRUE(result.out.starts_with(c.begins)) << result.out;
  }
  // Without --emit nothing is printed.
  EXPECT_EQ(run({model("mlp.vorn")}).out, "");
}

TEST_F(Vornc, PrintsTheModelBackLosslesslyFromStandardInput) {
  for (const char* name : {"mlp.vorn", "attention.vorn", "layers.vorn"}) {
    SCOPED_TRACE(name);
    const Result first = run({model(name), "--emit", "graph"});
    ASSERT_EQ(first.status, 0) << first.err;
    // The second run reads the first listing from standard input. Equal listings show that
    // printing and reading lose nothing.
    const Result second = run({"-", "--emit", "graph"}, first.out);
    EXPECT_EQ(second.status, 0) << second.err;
    EXPECT_EQ(second.out, first.out);
  }
}

TEST_F(Vornc, TilesOverrideTheModelsTileCount) {
  const Result result = run({model("layers.vorn"), "--tiles", "2", "--emit", "low"});
  EXPECT_EQ(result.status, 0) << result.err;
  EXPECT_TRUE(result.out.starts_with("program on 2 tiles\n")) << result.out;
  // --tiles changes the tile count in the graph listing too, not just in the tile program.
  EXPECT_TRUE(
      run({model("layers.vorn"), "--tiles", "2", "--emit", "graph"}).out.starts_with("tiles 2\n"));
}

TEST_F(Vornc, ResidencyChoosesTheShardsCopiedAndTheReportSaysWhatMoves) {
  const Result plain = run({model("layers.vorn"), "--tiles", "8", "--emit", "report"});
  const Result all =
      run({model("layers.vorn"), "--tiles", "8", "--emit", "report", "--residency", "all"});
  const Result needed = run({model("layers.vorn"), "--tiles", "8", "--emit", "report",
                             "--residency", "needed", "--verify", "--simulate"});
  EXPECT_EQ(all.status, 0) << all.err;
  EXPECT_EQ(needed.status, 0) << needed.err;
  // The fixed scheme is the default; naming it only adds its line to the report.
  const std::string all_line = "residency AllShards: copies 560, bytes 408576, lower bound "
                               "14336 bytes\n";
  // Cutting the residency line out of the "all" report must leave exactly the report without
  // --residency.
  const std::size_t at = all.out.find(all_line);
  ASSERT_NE(at, std::string::npos) << all.out;
  EXPECT_EQ(all.out.substr(0, at) + all.out.substr(at + all_line.size()), plain.out);
  // With "needed", the exchange moves exactly its lower bound: 14 copies of 14336 bytes in all,
  // against 560 copies of 408576 bytes with "all".
  EXPECT_NE(needed.out.find("exchange phases: 1 (copies 14, bytes 14336)\n"
                            "  x0: transfers 2, copies 14, bytes 14336\n"
                            "residency NeededShards: copies 14, bytes 14336, lower bound 14336 "
                            "bytes\n"),
            std::string::npos)
      << needed.out;
  // The tile program lowered with "needed" must still reproduce the mid-level outputs bit for bit.
  EXPECT_TRUE(needed.out.ends_with(", mid vs tiles 0 (bit-exact)\n")) << needed.out;
  // An unknown residency name is a command-line error, with status 2.
  EXPECT_EQ(run({model("layers.vorn"), "--residency", "some"}).status, 2);
}

TEST_F(Vornc, ExplainsAndSimulatesAfterTheEmittedListing) {
  const Result result =
      run({model("mlp.vorn"), "--emit", "graph", "--verify", "--explain", "--simulate"});
  EXPECT_EQ(result.status, 0) << result.err;
  // The positions must rise in this order: the emitted listing, then the explanation, then the
  // simulation.
  const std::size_t graph = result.out.find("outputs [%v6]\n");
  const std::size_t explanation = result.out.find("op0: [v3] = Gemm(v0, v1)\n");
  const std::size_t simulation = result.out.find("simulation (seed 21");
  EXPECT_LT(graph, explanation) << result.out;
  EXPECT_LT(explanation, simulation) << result.out;
  // The explanation marks the candidate it chose.
  EXPECT_NE(result.out.find("  <- chosen, the cheapest\n"), std::string::npos) << result.out;
  EXPECT_NE(result.out.find("  output 0 (v6 [16, 64]): graph vs mid "), std::string::npos);
  EXPECT_TRUE(result.out.ends_with(", mid vs tiles 0 (bit-exact)\n")) << result.out;
}

TEST_F(Vornc, WritesTheOutputFileInsteadOfStandardOutput) {
  const Result printed = run({model("mlp.vorn"), "--emit", "report"});
  const Result written = run({model("mlp.vorn"), "--emit", "report", "-o", "out.txt"});
  EXPECT_EQ(written.status, 0) << written.err;
  EXPECT_EQ(written.out, "");
  // The file must hold exactly what would have gone to standard output.
  EXPECT_EQ(read(directory / "work" / "out.txt"), printed.out);
}

TEST_F(Vornc, NeverWritesAPartialOutputFile) {
  // The model fails in the mid-level lowering, after the graph listing was produced.
  const std::string bad =
      model_file("tiles 4\ninput %a \"a\": host [8] F16 replicated\n%y = gelu(%a)\noutputs [%y]\n");
  write(directory / "work" / "kept.txt", "earlier contents");
  // The failed run must leave the existing file untouched and exit with status 1.
  const Result kept = run({bad, "--emit", "graph", "-o", "kept.txt"});
  EXPECT_EQ(kept.status, 1);
  EXPECT_EQ(read(directory / "work" / "kept.txt"), "earlier contents");
  const Result absent = run({bad, "--emit", "graph", "-o", "new.txt"});
  EXPECT_EQ(absent.status, 1);
  EXPECT_EQ(absent.out, "");
  // Nothing else, no temporary file either, is left in the directory.
  std::vector<std::string> files;
  // Listing the directory catches any leftover temporary: a file named .new.txt.XXXXXX would
  // appear here.
  for (const auto& entry : fs::directory_iterator(directory / "work")) {
    files.push_back(entry.path().filename().string());
  }
  std::sort(files.begin(), files.end());
  EXPECT_EQ(files, (std::vector<std::string>{"kept.txt", "m.vorn"}));
}

TEST_F(Vornc, RejectsABadCommandLineWithStatusTwo) {
  // In order: no model, an unknown option, an unknown emit kind, a tile count that is not a
  // number, one above 65535, and -o with no file name.
  const std::vector<std::vector<std::string>> cases = {
      {},
      {model("mlp.vorn"), "--bogus"},
      {model("mlp.vorn"), "--emit", "asm"},
      {model("mlp.vorn"), "--tiles", "many"},
      {model("mlp.vorn"), "--tiles", "65536"},
      {model("mlp.vorn"), "-o"},
  };
  for (const std::vector<std::string>& arguments : cases) {
    std::string joined;
    for (const std::string& argument : arguments) joined += argument + ' ';
    SCOPED_TRACE(joined);
    const Result result = run(arguments);
    EXPECT_EQ(result.status, 2);
    EXPECT_EQ(result.out, "");
    EXPECT_NE(result.err, "");
  }
}

TEST_F(Vornc, HelpDescribesEveryOption) {
  const Result result = run({"--help"});
  EXPECT_EQ(result.status, 0);
  // Checks that the help text names the model argument, each option, the emit kinds and the exit
  // statuses.
  for (const char* option : {"MODEL", "--tiles", "--emit", "graph,mid,low,dot,report", "--verify",
                             "--simulate", "--explain", "-o,--output", "Exit status"}) {
    EXPECT_NE(result.out.find(option), std::string::npos) << option << '\n' << result.out;
  }
}

TEST_F(Vornc, ReportsBadInputWithItsPlaceAndStatusOne) {
  // The reader's and the stages' wording is theirs; the driver owns the place in front of it
  // and the single line.
  struct Case {
    const char* what;
    std::string text;
    std::vector<std::string> options;
    std::string place;     // how standard error begins
    std::string contains;  // what the message names
  };
  // Most cases share this start of a model and append the rest of the input's line.
  const std::string x = "tiles 4\ninput %x \"x\": host ";
  const Case cases[] = {
      {"syntax error", "tiles 4\ninput %x \"x\" host [4, 4]\n", {}, "m.vorn:2:14: error: ", "':'"},
      {"unknown name", "tiles 4\n%y = gelu(%nope)\n", {}, "m.vorn:2:11: error: ", "%nope"},
      {"shape misfit",
       x + "[4, 8] F16 row_sharded\n%y = gemm(%x, %x)\noutputs [%y]\n",
       {},
       "m.vorn:3:1: error: ",
       "GEMM inner dimensions do not match"},
      {"tiling misfit",
       x + "[4, 10] F16 RowMajor Vorn21Standard {tiles 4 replicas 1 [FromEnd(1) x4 block 4 "
           "Reject]}\noutputs [%x]\n",
       {},
       "m.vorn:2:32: error: ",
       "IndivisibleAxis"},
      {"tiling for another tile count",
       x + "[8, 8] F16 row_sharded(4)\noutputs [%x]\n",
       {"--tiles", "2"},
       "m.vorn:2:31: error: ",
       "4 tiles"},
      {"non-UTF-8 byte", "tiles 4\n# caf\xff\n", {}, "m.vorn:2:6: error: ", "UTF-8"},
      {"number out of range", x + "[4, 99999999999]\n", {}, "m.vorn:2:24: error: ", "99999999999"},
      {"empty file", "", {}, "m.vorn:1:1: error: ", "empty"},
      {"tile count 0", "tiles 0\n", {}, "m.vorn:1:7: error: ", "tile count"},
      {"tile count 0 on the command line",
       "tiles 4\n",
       {"--tiles", "0"},
       "vornc: error: --tiles 0: ",
       "at least one tile"},
      {"values too large to simulate",
       x + "[100000, 100000] F16 row_sharded\n%y = gelu(%x)\noutputs [%y]\n",
       {"--simulate"},
       "m.vorn: error: ",
       "too large to simulate"},
      {"a repeat too long to simulate",
       x + "[16, 16] F16 row_sharded\n%y = repeat 4000000000 carried [%h = %x] {\n  %g = "
           "gelu(%h)\n  yield [%g]\n}\noutputs [%y]\n",
       {"--simulate"},
       "m.vorn: error: ",
       "too large to simulate"},
      {"no kernel for an operation",
       x + "[8] F16 replicated\n%y = gelu(%x)\noutputs [%y]\n",
       {},
       "m.vorn: error: mid-level lowering failed: ",
       "NoCandidate(op0)"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // Every case asks for the tile listing in out.txt, so each also checks that a failure creates
    // no output file.
    std::vector<std::string> arguments{model_file(c.text), "--emit", "low", "-o", "out.txt"};
    arguments.insert(arguments.end(), c.options.begin(), c.options.end());
    const Result result = run(arguments);
    EXPECT_EQ(result.status, 1);
    EXPECT_TRUE(result.err.starts_with(c.place)) << result.err;
    // The name is searched for only after the place prefix, so it can't match inside the prefix.
    EXPECT_NE(result.err.find(c.contains, c.place.size()), std::string::npos) << result.err;
    // Exactly one newline, at the end, means the message is a single line.
    EXPECT_EQ(std::count(result.err.begin(), result.err.end(), '\n'), 1) << result.err;
    EXPECT_TRUE(result.err.ends_with("\n")) << result.err;
    EXPECT_EQ(result.out, "");
    EXPECT_FALSE(fs::exists(directory / "work" / "out.txt"));
  }
}

TEST_F(Vornc, ReportsFilesThatCannotBeReadAndStandardInputByName) {
  const Result missing = run({"missing.vorn", "-o", "out.txt"});
  EXPECT_EQ(missing.status, 1);
  EXPECT_EQ(missing.err, "missing.vorn: error: cannot open the model: No such file or directory\n");
  EXPECT_FALSE(fs::exists(directory / "work" / "out.txt"));
  // A directory given as the model is reported as unreadable under its own name.
  EXPECT_EQ(run({"."}).err, ".: error: cannot read the model: it is a directory\n");
  const Result piped = run({"-"}, "tiles 2\noutputs [%nothing]\n");
  EXPECT_EQ(piped.status, 1);
  // Standard input is reported as <stdin>, with the line and column of the unknown name.
  EXPECT_TRUE(piped.err.starts_with("<stdin>:2:10: error: ")) << piped.err;
  EXPECT_NE(piped.err.find("%nothing"), std::string::npos) << piped.err;
}

}  // namespace
}  // namespace vorn::vornc
