// ListRef binds to every list form a caller has at hand and reads it without copying.
#include "vorn/support/list_ref.hpp"

#include <gtest/gtest.h>

#include <array>
#include <cstdint>
#include <span>
#include <vector>

namespace vorn::support {
namespace {

// What a function taking a list saw: the elements and where they were.
struct Seen {
  std::vector<std::uint32_t> elements;
  // Records the address the view read from: when it equals the source's own `data()`, the
  // `ListRef` pointed straight at the caller's storage instead of at a copy.
  const std::uint32_t* data;
};
// `take` copies the elements out through `to_vector` before returning, so each `Seen` still holds
// them after the argument it was given is gone.
Seen take(ListRef<std::uint32_t> list) {
  return {list.to_vector(), list.data()};
}

TEST(ListRef, BindsToEveryListFormWithoutCopying) {
  const std::vector<std::uint32_t> vector{1, 2, 3};
  const std::array<std::uint32_t, 3> array{1, 2, 3};
  std::uint32_t built_in[] = {1, 2, 3};
  const std::span<std::uint32_t> mutable_span(built_in);
  const std::vector<std::uint32_t> expected{1, 2, 3};

  // Each check compares the address the view saw with the source's storage, which shows the
  // vector, array, built-in array and spans were bound in place.
  EXPECT_EQ(take(vector).data, vector.data());
  EXPECT_EQ(take(array).data, array.data());
  EXPECT_EQ(take(built_in).data, &built_in[0]);
  // A span over non-const elements binds too, because its value type is still plain
  // `std::uint32_t`.
  EXPECT_EQ(take(mutable_span).data, mutable_span.data());
  EXPECT_EQ(take(std::span<const std::uint32_t>(vector)).data, vector.data());
  // The braced list `{1, 2, 3}` lives until the end of its full expression, so `take` reads it
  // through `to_vector` before it disappears.
  for (const Seen& seen :
       {take(vector), take(array), take(built_in), take(mutable_span), take({1, 2, 3})}) {
    EXPECT_EQ(seen.elements, expected);
  }
  // Empty braces pick the default constructor, the empty list.
  EXPECT_TRUE(take({}).elements.empty());
  EXPECT_TRUE(take(std::vector<std::uint32_t>{}).elements.empty());
}

TEST(ListRef, ReadsLikeASpan) {
  const std::vector<std::uint32_t> vector{4, 5, 6};
  const ListRef<std::uint32_t> list(vector);
  EXPECT_EQ(list.size(), 3U);
  EXPECT_FALSE(list.empty());
  EXPECT_EQ(list[1], 5U);
  EXPECT_EQ(list.span().data(), vector.data());
  const std::span<const std::uint32_t> converted = list;
  EXPECT_EQ(converted.size(), 3U);
  std::uint32_t sum = 0;
  for (const std::uint32_t element : list) sum += element;
  // Iterating the view visits 4, 5 and 6, so the sum is 15.
  EXPECT_EQ(sum, 15U);
  EXPECT_TRUE(ListRef<std::uint32_t>().empty());
}

}  // namespace
}  // namespace vorn::support
