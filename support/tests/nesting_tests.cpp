// The walk that finds the first list nested deeper than a limit.
#include "vorn/support/nesting.hpp"

#include <gtest/gtest.h>

#include <vector>

namespace vorn::support {
namespace {

// A node holds a nested list when `nested` is set.
struct Node {
  int name;
  bool nested;
  std::vector<Node> children;
};

const std::vector<Node>* children_of(const Node& node) {
  return node.nested ? &node.children : nullptr;
}

// A chain of `depth` nodes, each holding the next; the innermost holds an empty list.
Node chain(int first_name, int depth) {
  Node node{first_name + depth - 1, true, {}};
  for (int level = depth - 2; level >= 0; --level) {
    Node outer{first_name + level, true, {}};
    outer.children.push_back(std::move(node));
    node = std::move(outer);
  }
  return node;
}

TEST(Nesting, FindsTheFirstListDeeperThanTheLimitInListingOrder) {
  // Node 1 opens level 1, node 2 level 2; node 10 starts a chain opening levels 1 to 4.
  const std::vector<Node> top{Node{0, false, {}}, chain(1, 2), chain(10, 4), chain(20, 5)};
  struct Case {
    std::size_t limit;
    const Node* found;
  };
  const Node* ten = &top[2];
  const Case cases[] = {
      {0, &top[1]},
      {1, &top[1].children[0]},
      {2, &ten->children[0].children[0]},
      {3, &ten->children[0].children[0].children[0]},
      {4, &top[3].children[0].children[0].children[0].children[0]},
      {5, nullptr},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.limit);
    EXPECT_EQ(first_nested_deeper_than<Node>(top, c.limit, children_of), c.found);
  }
  EXPECT_EQ(first_nested_deeper_than<Node>({}, 0, children_of), nullptr);
}

TEST(Nesting, WalksFarDeeperInputsThanAStackWouldHold) {
  std::vector<Node> top;
  top.push_back(chain(0, 20'000));
  const Node* found = first_nested_deeper_than<Node>(top, 256, children_of);
  ASSERT_NE(found, nullptr);
  EXPECT_EQ(found->name, 256);
  EXPECT_EQ(first_nested_deeper_than<Node>(top, 20'000, children_of), nullptr);
}

}  // namespace
}  // namespace vorn::support
