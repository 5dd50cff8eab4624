#include "app/text/regex_cache.h"

#include <string>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

namespace sayl {
namespace {

using platform::text::RegexOptions;

TEST(RegexCacheTest, TheSamePatternAndOptionsGiveTheSameExpression) {
  RegexCache cache;
  const auto first = cache.cachedRegex("\\bum\\b", RegexOptions::caseInsensitive);
  ASSERT_NE(first, nullptr);
  EXPECT_EQ(cache.cachedRegex("\\bum\\b", RegexOptions::caseInsensitive), first);
  EXPECT_EQ(cache.count(), 1u);
}

TEST(RegexCacheTest, APatternThatDoesNotCompileIsNeverStored) {
  RegexCache cache;
  EXPECT_EQ(cache.cachedRegex("(", RegexOptions::none), nullptr);
  EXPECT_EQ(cache.cachedRegex("(", RegexOptions::none), nullptr);
  EXPECT_EQ(cache.count(), 0u);
}

TEST(RegexCacheTest, OneEntryPerOptionSet) {
  RegexCache cache;
  const auto plain = cache.cachedRegex("a", RegexOptions::none);
  const auto folded = cache.cachedRegex("a", RegexOptions::caseInsensitive);
  EXPECT_NE(plain, folded);
  EXPECT_EQ(cache.count(), 2u);
  EXPECT_TRUE(plain->matches("A").empty());
  EXPECT_EQ(folded->matches("A").size(), 1u);
}

TEST(RegexCacheTest, DropsTheLeastRecentlyUsedPastItsCapacity) {
  RegexCache cache(2);
  const auto a = cache.cachedRegex("a", RegexOptions::none);
  const auto b = cache.cachedRegex("b", RegexOptions::none);
  EXPECT_EQ(cache.cachedRegex("a", RegexOptions::none), a);  // "a" is now the most recent
  const auto c = cache.cachedRegex("c", RegexOptions::none);
  EXPECT_EQ(cache.count(), 2u);
  EXPECT_EQ(cache.cachedRegex("a", RegexOptions::none), a);
  EXPECT_NE(cache.cachedRegex("b", RegexOptions::none), b);  // compiled anew
  // A dropped expression still works for whoever holds it.
  EXPECT_EQ(b->matches("b").size(), 1u);
}

TEST(RegexCacheTest, ConcurrentCallersShareOneCompilation) {
  RegexCache cache;
  std::vector<std::shared_ptr<const platform::text::Regex>> results(8);
  std::vector<std::thread> threads;
  for (std::size_t index = 0; index < results.size(); ++index) {
    threads.emplace_back(
        [&, index] { results[index] = cache.cachedRegex("x+y", RegexOptions::none); });
  }
  for (std::thread& thread : threads) thread.join();
  for (const auto& result : results) EXPECT_EQ(result, results.front());
  EXPECT_EQ(cache.count(), 1u);
}

}  // namespace
}  // namespace sayl
