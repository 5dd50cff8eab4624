#include "engine/foundation/ml_array_cache.h"

#include <gtest/gtest.h>

namespace corvane {
namespace {

using platform::ml::MLMultiArrayDataType;
using Shape = std::vector<std::int64_t>;

constexpr auto kFloat = MLMultiArrayDataType::float32;

Shape shapeNumber(int i) { return Shape{1, i + 1}; }

TEST(MLArrayCacheTest, ReturnedArrayComesBackAsIs) {
  MLArrayCache cache;
  const auto array = cache.getArray(Shape{2, 8}, kFloat);
  for (std::int64_t i = 0; i < array->count(); ++i) EXPECT_EQ(array->value(i), 0.0);
  array->setValue(3, 9.0);
  cache.returnArray(array);
  const auto again = cache.getArray(Shape{2, 8}, kFloat);
  EXPECT_EQ(again, array);
  EXPECT_EQ(again->value(3), 9.0);
  EXPECT_NE(cache.getArray(Shape{2, 8}, kFloat), array);
}

TEST(MLArrayCacheTest, OneKeyHoldsAtMostTheWholeBudget) {
  MLArrayCache cache;
  for (int i = 0; i < 101; ++i) {
    cache.returnArray(platform::ml::MLMultiArray::create(Shape{4}, kFloat));
  }
  EXPECT_EQ(cache.count(Shape{4}, kFloat), 100u);
}

TEST(MLArrayCacheTest, FourKeysShareTheBudget) {
  MLArrayCache cache;
  for (int key = 0; key < 4; ++key) {
    cache.returnArray(platform::ml::MLMultiArray::create(shapeNumber(key), kFloat));
  }
  for (int i = 0; i < 30; ++i) {
    cache.returnArray(platform::ml::MLMultiArray::create(shapeNumber(0), kFloat));
  }
  EXPECT_EQ(cache.count(shapeNumber(0), kFloat), 25u);
}

TEST(MLArrayCacheTest, PrewarmCountsDependOnThePairCount) {
  const std::vector<std::pair<std::size_t, std::size_t>> cases{
      {1, 5}, {20, 5}, {30, 3}, {60, 1}, {101, 0}};
  for (const auto& [pairs, perPair] : cases) {
    MLArrayCache cache;
    std::vector<std::pair<Shape, MLMultiArrayDataType>> shapes;
    for (std::size_t i = 0; i < pairs; ++i) shapes.emplace_back(shapeNumber(int(i)), kFloat);
    cache.prewarm(shapes);
    EXPECT_EQ(cache.count(shapeNumber(0), kFloat), perPair) << pairs;
    EXPECT_EQ(cache.count(shapeNumber(int(pairs) - 1), kFloat), perPair) << pairs;
  }
}

TEST(MLArrayCacheTest, PrewarmReplacesReturnedArrays) {
  MLArrayCache cache;
  const auto returned = platform::ml::MLMultiArray::create(Shape{8}, kFloat);
  for (int i = 0; i < 7; ++i)
    cache.returnArray(platform::ml::MLMultiArray::create(Shape{8}, kFloat));
  cache.returnArray(returned);
  cache.prewarm({{Shape{8}, kFloat}});
  EXPECT_EQ(cache.count(Shape{8}, kFloat), 5u);
  for (int i = 0; i < 5; ++i) EXPECT_NE(cache.getArray(Shape{8}, kFloat), returned);
}

TEST(MLArrayCacheTest, PrewarmSkipsShapesThatCannotBeMade) {
  MLArrayCache cache;
  cache.prewarm({{Shape{-1}, kFloat}, {Shape{3}, kFloat}});
  EXPECT_EQ(cache.count(Shape{-1}, kFloat), 0u);
  EXPECT_EQ(cache.count(Shape{3}, kFloat), 5u);
  EXPECT_ANY_THROW(cache.getArray(Shape{-1}, kFloat));
}

TEST(MLArrayCacheTest, ClearDropsEverything) {
  MLArrayCache& cache = MLArrayCache::shared();
  cache.prewarm({{Shape{2}, kFloat}});
  cache.clear();
  EXPECT_EQ(cache.count(Shape{2}, kFloat), 0u);
}

}  // namespace
}  // namespace corvane
