#include "whisper/core/collection_helpers.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace collection_helpers_test {
namespace {

using Names = std::vector<std::string>;

TEST(CollectionHelpers, UniquedKeepsEachElementWhereItFirstAppears) {
  EXPECT_EQ(ferrowind::uniqued(Names{"a", "b", "a", "c", "b"}), (Names{"a", "b", "c"}));
  EXPECT_EQ(ferrowind::uniqued(Names{}), Names{});
}

TEST(CollectionHelpers, ChunkedCutsConsecutiveRunsWithAShorterLastOne) {
  const struct {
    std::vector<int> elements;
    std::size_t size;
    std::vector<std::vector<int>> chunks;
  } cases[] = {
      {{1, 2, 3, 4, 5, 6, 7}, 3, {{1, 2, 3}, {4, 5, 6}, {7}}},
      {{1, 2, 3}, 3, {{1, 2, 3}}},
      {{1, 2}, 5, {{1, 2}}},
      {{}, 2, {}},
  };
  for (const auto& c : cases) EXPECT_EQ(ferrowind::chunked(c.elements, c.size), c.chunks);
  EXPECT_THROW(ferrowind::chunked(std::vector<int>{1}, 0), std::invalid_argument);
}

}  // namespace
}  // namespace collection_helpers_test
