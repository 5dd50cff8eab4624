#include "engine/asr/nemotron/decoder/multilingual_step_tensors.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <optional>
#include <vector>

#include "engine/foundation/asr_error.h"
#include "platform/ml/float16.h"
#include "platform/ml/ml_model.h"
#include "platform/ml/ml_model_description.h"
#include "platform/ml/ml_multi_array.h"
#include "platform/ml/ml_prediction_options.h"
#include "platform/ml/testing/scripted_features.h"
#include "platform/ml/testing/scripted_model.h"

namespace corvane {
namespace multilingual_step_tensors_test {

using platform::ml::MLMultiArray;
using platform::ml::MLMultiArrayDataType;

// [1, rows, columns] with element (r, j) = 100 r + j + offset.
std::shared_ptr<MLMultiArray> numbered(std::int64_t rows, std::int64_t columns, float offset = 0) {
  auto array = MLMultiArray::create({1, rows, columns}, MLMultiArrayDataType::float32);
  for (std::int64_t r = 0; r < rows; ++r) {
    for (std::int64_t j = 0; j < columns; ++j) {
      array->data<float>()[r * columns + j] = static_cast<float>(100 * r + j) + offset;
    }
  }
  return array;
}

float at(const MLMultiArray& array, std::int64_t r, std::int64_t j) {
  const std::int64_t index[] = {0, r, j};
  return static_cast<float>(array.value(index));
}

TEST(MultilingualMelInput, CarriedColumnsFirstThenTheChunkThenZeros) {
  struct Case {
    const char* name;
    std::int64_t cached;  // columns of the mel cache, -1 for none
    std::int64_t chunkColumns;
  };
  // Total 6 columns, 2 carried: the chunk fills columns 2 to 5.
  for (const Case& c : {Case{"no cache", -1, 4}, Case{"short cache", 1, 4},
                        Case{"short chunk", 2, 2}, Case{"long chunk", 2, 9}}) {
    SCOPED_TRACE(c.name);
    const auto cache = c.cached >= 0 ? numbered(2, c.cached, 0.5f) : nullptr;
    const auto mel = buildMelInput(cache.get(), *numbered(2, c.chunkColumns), 6, 2, 2);
    for (std::int64_t r = 0; r < 2; ++r) {
      for (std::int64_t j = 0; j < 6; ++j) {
        float expected = 0;
        if (j < 2 && j < c.cached) expected = 100.0f * r + j + 0.5f;
        if (j >= 2 && j - 2 < c.chunkColumns) expected = 100.0f * r + (j - 2);
        EXPECT_EQ(at(*mel, r, j), expected) << r << "," << j;
      }
    }
  }
}

TEST(MultilingualMelInput, TheCacheKeepsTheChunksLastColumnsAndImpossibleGeometriesAreRefused) {
  const auto cache = nextMelCache(*numbered(2, 5), 2, 3);
  ASSERT_EQ(cache->shape(), (std::vector<std::int64_t>{1, 2, 3}));
  EXPECT_EQ(at(*cache, 1, 0), 102);
  EXPECT_EQ(nextMelCache(*numbered(2, 1), 2, 3)->shape()[2], 1);
  EXPECT_THROW(buildMelInput(nullptr, *numbered(2, 4), 2, 2, 3), ASRError);
}

// A float16 projection read as float32 took two elements at a time and ran past the array.
TEST(MultilingualFrameSlices, AFloat16ProjectionIsConvertedExactly) {
  auto half = MLMultiArray::create({1, 2, 640}, MLMultiArrayDataType::float16);
  const std::vector<float> values{1.5f, -0.0f, std::numeric_limits<float>::infinity(),
                                  5.96046448e-08f /* smallest subnormal */};
  for (std::size_t j = 0; j < values.size(); ++j) {
    half->data<std::uint16_t>()[640 + j] = platform::ml::floatToFloat16Bits(values[j]);
  }
  half->data<std::uint16_t>()[640 + 639] = platform::ml::floatToFloat16Bits(7.0f);
  auto buffer = MLMultiArray::create({1, 1, 640}, MLMultiArrayDataType::float32);
  copyProjectionFrame(*half, 1, *buffer);
  for (std::size_t j = 0; j < values.size(); ++j) EXPECT_EQ(buffer->data<float>()[j], values[j]);
  EXPECT_EQ(buffer->data<float>()[639], 7.0f);
  EXPECT_EQ(projectionFrame(*half, 1)->data<float>()[0], 1.5f);
}

TEST(MultilingualFrameSlices, ColumnsFollowTheSourceStridesAndNeverOverrunTheBuffer) {
  const auto encoded = numbered(3, 4);
  auto buffer = MLMultiArray::create({1, 3, 1}, MLMultiArrayDataType::float32);
  copyEncoderFrame(*encoded, 3, *buffer);
  EXPECT_EQ(buffer->data<float>()[2], 203);
  EXPECT_EQ(encoderFrame(*encoded, 0)->data<float>()[1], 100);
  auto narrow = MLMultiArray::create({1, 2, 1}, MLMultiArrayDataType::float32);
  EXPECT_THROW(copyEncoderFrame(*encoded, 0, *narrow), ASRError);
  const auto column = copyDecoderOutput(*numbered(3, 2));
  EXPECT_EQ(column->shape(), (std::vector<std::int64_t>{1, 3, 1}));
  EXPECT_EQ(column->data<float>()[2], 200);
}

TEST(MultilingualTokenInputs, TheBuffersAreReusedUnlessSwitchedOff) {
  MultilingualStepTensors tensors;
  tensors.tokenInputBuf = MLMultiArray::create({1, 1}, MLMultiArrayDataType::int32);
  tensors.tokenLenBuf = MLMultiArray::create({1}, MLMultiArrayDataType::int32, 1);
  EXPECT_EQ(tokenInput(tensors, 42, true), tensors.tokenInputBuf);
  EXPECT_EQ(tensors.tokenInputBuf->value(0), 42);
  const auto fresh = tokenInput(tensors, 7, false);
  EXPECT_NE(fresh, tensors.tokenInputBuf);
  EXPECT_EQ(fresh->value(0), 7);
  EXPECT_EQ(tensors.tokenInputBuf->value(0), 42);
  EXPECT_EQ(tokenLengthInput(tensors, true)->value(0), 1);
  EXPECT_NE(tokenLengthInput(tensors, false), tensors.tokenLenBuf);
}

// A step reads one state and writes the other buffer of its pair; a chunk's committed state is a
// copy, so the next chunk's steps (or a rescue's retry) never write into it.
TEST(MultilingualStateBuffers, AStepNeverWritesTheStateItReadsAndACommitKeepsItsOwnCopy) {
  MultilingualStepTensors tensors;
  makeStateBuffers(tensors, {2, 1, 3});
  auto options = std::optional<platform::ml::MLPredictionOptions>(std::in_place);
  options->outputBackings.emplace("h_out", nullptr);
  options->outputBackings.emplace("c_out", nullptr);
  const auto start = MLMultiArray::create({2, 1, 3}, MLMultiArrayDataType::float32);
  struct Case {
    const char* name;
    int held;  // the buffer the step reads, -1 for the stream's own state
    std::size_t written;
  };
  for (const Case& c : {Case{"the stream's state", -1, 0}, Case{"the first buffer", 0, 1},
                        Case{"the second buffer", 1, 0}}) {
    SCOPED_TRACE(c.name);
    const auto held = [&](const auto& buffers) {
      return c.held < 0 ? start.get() : buffers[static_cast<std::size_t>(c.held)].get();
    };
    aimStateOutputs(tensors, options, held(tensors.hBuffers), held(tensors.cBuffers));
    EXPECT_EQ(options->outputBackings.at("h_out"), tensors.hBuffers[c.written]);
    EXPECT_EQ(options->outputBackings.at("c_out"), tensors.cBuffers[c.written]);
  }

  tensors.hBuffers[1]->data<float>()[5] = 4.5f;
  const auto committed = committedState(tensors, tensors.hBuffers[1]);
  EXPECT_NE(committed, tensors.hBuffers[1]);
  EXPECT_EQ(committed->shape(), tensors.hBuffers[1]->shape());
  EXPECT_EQ(committed->data<float>()[5], 4.5f);
  EXPECT_EQ(committedState(tensors, start), start);
}

TEST(MultilingualStateBuffers, OnlyStateOutputsOfTheBuffersShapeAreBacked) {
  struct Case {
    const char* name;
    std::vector<std::int64_t> stateShape;
    bool backed;
  };
  for (const Case& c : {Case{"same shape", {2, 1, 3}, true}, Case{"other shape", {1, 1, 3}, false},
                        Case{"flexible", {2, 1, -1}, false}}) {
    SCOPED_TRACE(c.name);
    platform::ml::MLModelDescription description;
    description.outputDescriptions = {platform::ml::testing::multiArrayFeature(
                                          "logits", {1, 1, 1, 5}, MLMultiArrayDataType::float32),
                                      platform::ml::testing::multiArrayFeature(
                                          "h_out", c.stateShape, MLMultiArrayDataType::float32),
                                      platform::ml::testing::multiArrayFeature(
                                          "c_out", c.stateShape, MLMultiArrayDataType::float32)};
    const platform::ml::testing::ScriptedModel scripted(
        "/nonexistent/state-buffers.mlmodelc", description,
        [](const platform::ml::MLFeatureProvider&, platform::ml::MLState*) {
          return platform::ml::testing::ScriptedOutputs{};
        });
    const auto model = platform::ml::MLModel::load("/nonexistent/state-buffers.mlmodelc");
    MultilingualStepTensors tensors;
    makeStateBuffers(tensors, {2, 1, 3});
    const auto options = makePredictionOptions(model.get(), &tensors);
    ASSERT_TRUE(options);
    EXPECT_EQ(options->outputBackings.count("h_out"), c.backed ? 1u : 0u);
    EXPECT_EQ(options->outputBackings.count("c_out"), c.backed ? 1u : 0u);
    EXPECT_EQ(options->outputBackings.count("logits"), 1u);
    // Without buffers the states stay new arrays, as before.
    EXPECT_EQ(makePredictionOptions(model.get())->outputBackings.count("h_out"), 0u);
  }
}

}  // namespace multilingual_step_tensors_test
}  // namespace corvane
