// The Graphviz rendering: every edge joins declared nodes, repeats become clusters.
#include "dot.hpp"

#include <gtest/gtest.h>

#include <set>
#include <sstream>
#include <string>

#include "compilation.hpp"
#include "fixtures.hpp"

namespace vorn::vornc {
namespace {

// Node names with no duplicates, the names declared more than once, the edge ends that name no
// declared node, and the number of clusters.
struct Parsed {
  std::set<std::string> nodes;
  std::set<std::string> declared_twice;
  std::set<std::string> undeclared_ends;
  std::size_t clusters = 0;
};

// Reads the one-statement-a-line output of `write_dot`.
Parsed parse(const std::string& dot) {
  Parsed parsed;
  std::istringstream lines(dot);
  std::set<std::string> ends;
  for (std::string line; std::getline(lines, line);) {
    // Blank lines are skipped and leading indentation is dropped, so nested cluster lines parse
    // like top-level ones.
    const std::size_t start = line.find_first_not_of(' ');
    if (start == std::string::npos) continue;
    line.erase(0, start);
    if (line.starts_with("subgraph cluster_")) ++parsed.clusters;
    const std::string first = line.substr(0, line.find(' '));
    // A node declaration is a name followed by " [shape=". For example, `v11 [shape=ellipse, …]`
    // declares "v11".
    if (line.compare(first.size(), 8, " [shape=") == 0) {
      if (!parsed.nodes.insert(first).second) parsed.declared_twice.insert(first);
    } else if (const std::size_t arrow = line.find(" -> "); arrow != std::string::npos) {
      ends.insert(line.substr(0, arrow));
      // The destination runs up to the next space or semicolon. So "v0 -> v4 [style=…]" and "v0 ->
      // v4;" both give "v4".
      ends.insert(line.substr(arrow + 4, line.find_first_of(" ;", arrow + 4) - arrow - 4));
    }
  }
  // Edge ends are checked only after every line is read, so an edge may come before its nodes'
  // declarations.
  for (const std::string& end : ends) {
    if (!parsed.nodes.contains(end)) parsed.undeclared_ends.insert(end);
  }
  return parsed;
}

TEST(Dot, DeclaresEveryValueOnceAndJoinsOnlyDeclaredNodes) {
  // Each fixture is copied into `compilation` because lower_mid fills in its lowered graph.
  for (Compilation compilation : {testing::residual_gemm(2), testing::weight_loop(2)}) {
    ASSERT_TRUE(lower_mid(compilation, false));
    std::ostringstream out;
    write_dot(out, *compilation.lowered);
    const Parsed parsed = parse(out.str());
    SCOPED_TRACE(out.str());
    EXPECT_TRUE(parsed.declared_twice.empty());
    EXPECT_TRUE(parsed.undeclared_ends.empty());
    // Every mid-level value v0 … vN-1 must appear as a node, not just those on some edge.
    for (std::size_t value = 0; value < compilation.lowered->values.size(); ++value) {
      EXPECT_TRUE(parsed.nodes.contains("v" + std::to_string(value))) << value;
    }
  }
}

TEST(Dot, DrawsARepeatBodyAsAClusterFedByItsCarriedAndIteratedValues) {
  Compilation compilation = testing::weight_loop(2);
  ASSERT_TRUE(lower_mid(compilation, false));
  std::ostringstream out;
  write_dot(out, *compilation.lowered);
  const std::string dot = out.str();
  // The weight_loop fixture holds exactly one repeat, so exactly one cluster is expected.
  EXPECT_EQ(parse(dot).clusters, 1U);
  EXPECT_TRUE(dot.starts_with("digraph mid {\n")) << dot;
  EXPECT_TRUE(dot.ends_with("}\n")) << dot;
  for (const char* edge : {"v0 -> v4 [style=dashed, label=\"carried\"];",
                           "v1 -> v5 [style=dotted, label=\"iterated\"];",
                           "v3 -> v5 [style=dotted, label=\"iterated\"];",
                           "v10 -> v11 [style=dashed, label=\"yield\"];"}) {
    EXPECT_NE(dot.find(edge), std::string::npos) << edge << '\n' << dot;
  }
  EXPECT_NE(dot.find("v11 [shape=ellipse, label=\"%11\\n[16, 16] F16\", peripheries=2];"),
            std::string::npos)
      << dot;
}

}  // namespace
}  // namespace vorn::vornc
