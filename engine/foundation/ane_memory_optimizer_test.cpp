#include "engine/foundation/ane_memory_optimizer.h"

#include <gtest/gtest.h>

#include <thread>

#include "engine/foundation/diarizer_error.h"
#include "platform/ml/ml_dictionary_feature_provider.h"

namespace corvane {
namespace {

using platform::ml::MLMultiArray;
using platform::ml::MLMultiArrayDataType;
using Shape = std::vector<std::int64_t>;

DiarizerErrorKind kindOf(const std::function<void()>& action) {
  try {
    action();
  } catch (const DiarizerError& error) {
    return error.kind();
  }
  ADD_FAILURE() << "expected a DiarizerError";
  return DiarizerErrorKind::processingFailed;
}

TEST(ANEMemoryOptimizerTest, PooledBufferIsReusedUntilItsShapeChanges) {
  ANEMemoryOptimizer optimizer;
  const auto first =
      optimizer.getPooledBuffer("vad_audio_input", Shape{1, 4096}, MLMultiArrayDataType::float32);
  first->setValue(0, 3.0);
  const auto again =
      optimizer.getPooledBuffer("vad_audio_input", Shape{1, 4096}, MLMultiArrayDataType::float32);
  EXPECT_EQ(again, first);
  EXPECT_EQ(again->value(0), 3.0);

  const auto reshaped =
      optimizer.getPooledBuffer("vad_audio_input", Shape{1, 512}, MLMultiArrayDataType::float32);
  EXPECT_NE(reshaped, first);
  EXPECT_EQ(first->value(0), 3.0);
  const auto retyped =
      optimizer.getPooledBuffer("vad_audio_input", Shape{1, 512}, MLMultiArrayDataType::float16);
  EXPECT_NE(retyped, reshaped);
}

TEST(ANEMemoryOptimizerTest, PreallocateReplacesAndClearEmpties) {
  ANEMemoryOptimizer optimizer;
  const auto pooled =
      optimizer.getPooledBuffer("state", Shape{2, 128}, MLMultiArrayDataType::float32);
  optimizer.preallocateBuffer("state", Shape{2, 128}, MLMultiArrayDataType::float32);
  const auto replaced =
      optimizer.getPooledBuffer("state", Shape{2, 128}, MLMultiArrayDataType::float32);
  EXPECT_NE(replaced, pooled);
  optimizer.clearBufferPool();
  EXPECT_NE(optimizer.getPooledBuffer("state", Shape{2, 128}, MLMultiArrayDataType::float32),
            replaced);
}

TEST(ANEMemoryOptimizerTest, AllocationFailuresAreDiarizerErrors) {
  ANEMemoryOptimizer optimizer;
  EXPECT_EQ(kindOf([&] {
              optimizer.getPooledBuffer("k", Shape{3, -1}, MLMultiArrayDataType::float32);
            }),
            DiarizerErrorKind::memoryAllocationFailed);
  EXPECT_EQ(kindOf([&] { optimizer.createAlignedArray(Shape{-2}, MLMultiArrayDataType::float32); }),
            DiarizerErrorKind::memoryAllocationFailed);
}

TEST(ANEMemoryOptimizerTest, OptimizedCopyWritesClampsAndPads) {
  struct Case {
    std::int64_t offset;
    bool zeroPad;
    std::vector<float> expected;
  };
  const std::vector<float> samples{1, 2, 3, 4, 5, 6, 7, 8, 9, 10};
  const float x = -1;  // what was there before
  const std::vector<Case> cases{
      {4, true, {x, x, x, x, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 0, 0}},
      {4, false, {x, x, x, x, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, x, x}},
      {10, false, {x, x, x, x, x, x, x, x, x, x, 1, 2, 3, 4, 5, 6}},
      {16, true, {x, x, x, x, x, x, x, x, x, x, x, x, x, x, x, x}},
  };
  for (const Case& c : cases) {
    const auto array = MLMultiArray::create(Shape{16}, MLMultiArrayDataType::float32, x);
    ANEMemoryOptimizer::optimizedCopy(samples, *array, c.offset, c.zeroPad);
    const std::vector<float> written(array->data<float>(), array->data<float>() + 16);
    EXPECT_EQ(written, c.expected) << c.offset;
  }
}

TEST(ANEMemoryOptimizerTest, OptimizedCopyRefusesOffsetsOutsideTheArray) {
  const std::vector<float> samples{1, 2};
  const auto array = MLMultiArray::create(Shape{16}, MLMultiArrayDataType::float32);
  for (const std::int64_t offset : {std::int64_t{17}, std::int64_t{-1}, INT64_MAX}) {
    EXPECT_EQ(kindOf([&] { ANEMemoryOptimizer::optimizedCopy(samples, *array, offset, true); }),
              DiarizerErrorKind::invalidArrayBounds)
        << offset;
  }
  const auto ints = MLMultiArray::create(Shape{4}, MLMultiArrayDataType::int32, 7.0);
  ANEMemoryOptimizer::optimizedCopy(samples, *ints, 0, true);
  EXPECT_EQ(ints->value(0), 7.0);
}

TEST(ANEMemoryOptimizerTest, ZeroCopyViewBounds) {
  const auto source = MLMultiArray::create(Shape{160}, MLMultiArrayDataType::float32);
  const auto view = ANEMemoryOptimizer::createZeroCopyView(*source, Shape{1, 100}, 48);
  EXPECT_EQ(view->dataPointer(), source->data<float>() + 48);
  EXPECT_EQ(kindOf([&] {
              ANEMemoryOptimizer::createZeroCopyView(*source, Shape{1, 100}, 49);
            }),
            DiarizerErrorKind::invalidArrayBounds);
  EXPECT_EQ(kindOf([&] {
              ANEMemoryOptimizer::createZeroCopyView(*source, Shape{1, 10}, -1);
            }),
            DiarizerErrorKind::invalidArrayBounds);
}

TEST(ANEMemoryOptimizerTest, DiarizerProvidersPairWaveformsWithMasks) {
  std::vector<std::shared_ptr<MLMultiArray>> waveforms;
  for (int i = 0; i < 3; ++i) {
    waveforms.push_back(MLMultiArray::create(Shape{1, 160000}, MLMultiArrayDataType::float32));
  }
  const std::vector<std::shared_ptr<MLMultiArray>> masks{
      MLMultiArray::create(Shape{1, 3}, MLMultiArrayDataType::float32),
      MLMultiArray::create(Shape{1, 3}, MLMultiArrayDataType::float32)};
  const auto providers = ANEMemoryOptimizer::makeDiarizerProviders(waveforms, masks);
  ASSERT_EQ(providers.size(), 2u);
  EXPECT_EQ(providers[1]->featureNames(), (std::set<std::string>{"mask", "waveform"}));
  EXPECT_EQ(providers[1]->featureValue("waveform")->multiArrayValue(), waveforms[1]);
  EXPECT_EQ(providers[0]->featureValue("other"), std::nullopt);
}

TEST(ANEMemoryOptimizerTest, ChainingPassesOneOutputOn) {
  const auto output = MLMultiArray::create(Shape{2}, MLMultiArrayDataType::float32);
  const platform::ml::MLDictionaryFeatureProvider source(
      std::map<std::string, std::shared_ptr<MLMultiArray>>{{"segments", output}});
  const auto chained = ZeroCopyDiarizerFeatureProvider::chaining(source, "segments", "input", {});
  ASSERT_TRUE(chained);
  EXPECT_EQ(chained->featureValue("input")->multiArrayValue(), output);
  EXPECT_EQ(ZeroCopyDiarizerFeatureProvider::chaining(source, "missing", "input", {}), nullptr);
}

TEST(ANEMemoryOptimizerTest, PoolServesSeveralThreads) {
  ANEMemoryOptimizer optimizer;
  std::vector<std::thread> threads;
  std::vector<std::shared_ptr<MLMultiArray>> seen(8);
  for (int t = 0; t < 8; ++t) {
    threads.emplace_back([&, t] {
      for (int i = 0; i < 200; ++i) {
        seen[static_cast<std::size_t>(t)] =
            optimizer.getPooledBuffer("shared", Shape{4, 4}, MLMultiArrayDataType::float32);
      }
    });
  }
  for (auto& thread : threads) thread.join();
  for (const auto& array : seen) EXPECT_EQ(array, seen[0]);
}

}  // namespace
}  // namespace corvane
