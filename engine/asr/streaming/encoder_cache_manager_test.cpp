#include "engine/asr/streaming/encoder_cache_manager.h"

#include <gtest/gtest.h>

#include "engine/asr/streaming/streaming_chunk_size.h"
#include "platform/ml/ml_dictionary_feature_provider.h"
#include "platform/ml/ml_multi_array.h"

namespace corvane {
namespace encoder_cache_manager_test {

using platform::ml::MLMultiArray;
using platform::ml::MLMultiArrayDataType;

bool allZero(const MLMultiArray& array) {
  for (std::int64_t i = 0; i < array.count(); ++i) {
    if (array.value(i) != 0.0) return false;
  }
  return true;
}

TEST(EncoderCacheManagerTest, InitialCachesAreZeroWithTheirTypesAndShapes) {
  const auto& config = EncoderCacheManager::endOfUtteranceCacheConfig();
  const auto caches = EncoderCacheManager::makeInitialCaches(config.channelShape, config.timeShape,
                                                             config.lenShape);
  EXPECT_EQ(caches.channel->shape(), (std::vector<std::int64_t>{17, 1, 70, 512}));
  EXPECT_EQ(caches.channel->dataType(), MLMultiArrayDataType::float32);
  EXPECT_EQ(caches.time->count(), 17 * 512 * 8);
  EXPECT_EQ(caches.time->dataType(), MLMultiArrayDataType::float32);
  EXPECT_EQ(caches.length->shape(), std::vector<std::int64_t>{1});
  EXPECT_EQ(caches.length->dataType(), MLMultiArrayDataType::int32);
  EXPECT_TRUE(allZero(*caches.channel));
  EXPECT_TRUE(allZero(*caches.time));
  EXPECT_TRUE(allZero(*caches.length));
}

TEST(EncoderCacheManagerTest, ZeroArraysAreDistinctObjects) {
  const auto first = EncoderCacheManager::makeZeroArray({1, 128, 9}, MLMultiArrayDataType::float32);
  const auto second =
      EncoderCacheManager::makeZeroArray({1, 128, 9}, MLMultiArrayDataType::float32);
  EXPECT_EQ(first->count(), 1152);
  EXPECT_TRUE(allZero(*first));
  EXPECT_NE(first->dataPointer(), second->dataPointer());
}

TEST(EncoderCacheManagerTest, AnInvalidShapeIsThrownAndNoArrayIsMade) {
  EXPECT_ANY_THROW(EncoderCacheManager::makeZeroArray({4, -1}, MLMultiArrayDataType::float32));
  EXPECT_ANY_THROW(EncoderCacheManager::makeInitialCaches({1}, {-2}, {1}));
}

TEST(EncoderCacheManagerTest, ExtractsTheNamedArraysAndMissesTheOthers) {
  const auto channel = MLMultiArray::create({2}, MLMultiArrayDataType::float32);
  const platform::ml::MLDictionaryFeatureProvider output(
      std::map<std::string, std::shared_ptr<MLMultiArray>>{{"c", channel}});
  const auto caches = EncoderCacheManager::extractCaches(output, "c", "t", "l");
  EXPECT_EQ(caches.channel, channel);
  EXPECT_EQ(caches.time, nullptr);
  EXPECT_EQ(caches.length, nullptr);
}

TEST(StreamingChunkSizeTest, ConstantsOfTheThreeConfigurations) {
  struct Case {
    StreamingChunkSize size;
    StreamingChunkGeometry expected;
    int msPerFrame;
  };
  const Case cases[] = {
      {StreamingChunkSize::ms160, {"160ms", 160, 2560, 1280, 17, 2, 16}, 40},
      {StreamingChunkSize::ms320, {"320ms", 630, 10080, 5120, 64, 4, 9}, 80},
      {StreamingChunkSize::ms1280, {"1280ms", 1280, 20480, 20480, 129, 16, 16}, 80},
  };
  for (const Case& c : cases) {
    const StreamingChunkGeometry g = streamingChunkGeometry(c.size);
    SCOPED_TRACE(g.label);
    EXPECT_EQ(g.label, c.expected.label);
    EXPECT_EQ(g.chunkMs, c.expected.chunkMs);
    EXPECT_EQ(g.chunkSamples, c.expected.chunkSamples);
    EXPECT_EQ(g.shiftSamples, c.expected.shiftSamples);
    EXPECT_EQ(g.melFrames, c.expected.melFrames);
    EXPECT_EQ(g.encoderFrames, c.expected.encoderFrames);
    EXPECT_EQ(g.preCacheFrames, c.expected.preCacheFrames);
    EXPECT_EQ(g.msPerEncoderFrame(), c.msPerFrame);
    EXPECT_EQ(g.melFrames, (g.chunkSamples + 512 - 400) / 160 + 1);
  }
}

}  // namespace encoder_cache_manager_test
}  // namespace corvane
