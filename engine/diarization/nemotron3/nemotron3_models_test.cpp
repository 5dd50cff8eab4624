#include "engine/diarization/nemotron3/nemotron3_models.h"

#include <gtest/gtest.h>

#include "engine/diarization/nemotron3/nemotron3_error.h"
#include "engine/diarization/nemotron3/nemotron3_state_updater.h"
#include "engine/diarization/nemotron3/testing/small_nemotron3.h"
#include "platform/ml/ml_model.h"
#include "platform/ml/ml_multi_array.h"

namespace corvane::nemotron3_models_test {
namespace {

namespace fs = std::filesystem;
using platform::ml::MLModel;
using platform::ml::MLMultiArray;
using platform::ml::MLMultiArrayDataType;
using platform::ml::testing::ScriptedModel;
using platform::ml::testing::ScriptedOutputs;
using testing::smallNemotron3Config;

const fs::path kNemotron3Url = "/scripted/nemotron3_small.mlmodelc";

// Packed frame p of speaker s reads p + s / 10.
std::vector<float> numberedFrames(const testing::Nemotron3ScriptedStep&) {
  std::vector<float> values;
  for (int p = 0; p < 14; ++p) values.insert(values.end(), {p + 0.0f, p + 0.1f});
  return values;
}

Nemotron3Models makeModels(const Nemotron3Config& config) {
  return Nemotron3Models(config, MLModel::load(kNemotron3Url), std::vector<float>(16, 0.0f),
                         std::nullopt, 0.5);
}

std::vector<float> rampChunk(const Nemotron3Config& config) {
  std::vector<float> chunk(static_cast<std::size_t>(config.chunkMelFrames() * 16));
  for (std::size_t i = 0; i < chunk.size(); ++i) chunk[i] = static_cast<float>(i / 32);
  return chunk;
}

TEST(Nemotron3ModelsTest, AMonolithicStepFillsTheInputsAndReadsThePackedOutputs) {
  const auto config = smallNemotron3Config();
  testing::Nemotron3ScriptedStep seen;
  const ScriptedModel scripted(kNemotron3Url, testing::nemotron3ModelDescription(config),
                               testing::scriptedNemotron3(config, [&](const auto& step) {
                                 seen = step;
                                 return numberedFrames(step);
                               }));
  auto models = makeModels(config);
  Nemotron3StreamingState state(config);
  state.spkcacheLength = 2;
  state.spkcache[16] = 7.0f;
  state.fifoLength = 1;
  Nemotron3Models::Output output;
  models.run(rampChunk(config), 7, state, config, output);
  EXPECT_EQ(seen.chunkMelLength, 7);
  EXPECT_EQ(seen.cacheLength, 2);
  EXPECT_EQ(seen.fifoLength, 1);
  EXPECT_EQ(seen.cache[16], 7.0f);
  EXPECT_EQ(output.chunkLength, 4);  // ceiling of 7 / 2
  ASSERT_EQ(output.predictions.size(), 28u);
  EXPECT_FLOAT_EQ(output.predictions[27], 13.1f);
  ASSERT_EQ(output.highResPredictions.size(), 56u);
  EXPECT_FLOAT_EQ(output.highResPredictions[3], 0.1f);
  ASSERT_EQ(output.chunkEmbeddings.size(), 4u * 16u);
  EXPECT_FLOAT_EQ(output.chunkEmbeddings[16], 1.0f);
  EXPECT_TRUE(models.usesOutputBackings());
}

TEST(Nemotron3ModelsTest, OutputsTheModelDoesNotDescribeAreBackedInHalfPrecision) {
  const auto config = smallNemotron3Config();
  const ScriptedModel scripted(kNemotron3Url,
                               testing::nemotron3ModelDescription(config, {"speaker_preds_10ms"}),
                               testing::scriptedNemotron3(config, numberedFrames));
  auto models = makeModels(config);
  EXPECT_EQ(models.hiresBacking()->dataType(), MLMultiArrayDataType::float16);
  EXPECT_EQ(models.predsBacking()->dataType(), MLMultiArrayDataType::float32);
  Nemotron3Models::Output output;
  models.run(rampChunk(config), 8, Nemotron3StreamingState(config), config, output);
  EXPECT_FLOAT_EQ(output.highResPredictions[54], 13.0f);
}

TEST(Nemotron3ModelsTest, MissingOrShortOutputsFailTheStep) {
  const auto config = smallNemotron3Config();
  struct Case {
    const char* name;
    std::function<void(ScriptedOutputs&)> change;
    const char* message;
  };
  const Case cases[] = {
      {"embeddings from the backing",
       [](ScriptedOutputs& outputs) { outputs.erase("chunk_pre_encode_embs"); }, nullptr},
      {"short predictions",
       [](ScriptedOutputs& outputs) {
         outputs["speaker_preds"] = MLMultiArray::create({1, 3, 2}, MLMultiArrayDataType::float32);
       },
       "Nemotron 3 diarization inference failed: speaker_preds has 6 values, expected 28"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const auto inner = testing::scriptedNemotron3(config, numberedFrames);
    const ScriptedModel scripted(kNemotron3Url, testing::nemotron3ModelDescription(config),
                                 [&](const auto& input, auto* state) {
                                   auto outputs = inner(input, state);
                                   c.change(outputs);
                                   return outputs;
                                 });
    auto models = makeModels(config);
    models.embsBacking()->setValue(5, 2.5);
    try {
      Nemotron3Models::Output output;
      models.run(rampChunk(config), 8, Nemotron3StreamingState(config), config, output);
      EXPECT_EQ(c.message, nullptr);
      EXPECT_FLOAT_EQ(output.chunkEmbeddings[5], 2.5f);
    } catch (const Nemotron3Error& error) {
      ASSERT_NE(c.message, nullptr);
      EXPECT_STREQ(error.what(), c.message);
    }
  }
}

TEST(Nemotron3ModelsTest, RejectedBackingsAreDroppedAfterOneRetryForEveryLaterStep) {
  const auto config = smallNemotron3Config();
  const auto inner = testing::scriptedNemotron3(config, numberedFrames);
  // The 10 ms output comes flat, so it cannot land in its backing.
  const ScriptedModel scripted(
      kNemotron3Url, testing::nemotron3ModelDescription(config),
      [&](const auto& input, auto* state) {
        auto outputs = inner(input, state);
        auto flat = MLMultiArray::create({28, 2}, MLMultiArrayDataType::float32);
        for (int i = 0; i < 56; ++i) {
          flat->setValue(i, outputs["speaker_preds_10ms"]->value(i));
        }
        outputs["speaker_preds_10ms"] = flat;
        return outputs;
      });
  auto models = makeModels(config);
  const Nemotron3Models copy = models;
  Nemotron3Models::Output output;
  models.run(rampChunk(config), 8, Nemotron3StreamingState(config), config, output);
  EXPECT_EQ(scripted.predictionCount(), 2);
  EXPECT_FALSE(copy.usesOutputBackings());
  EXPECT_FLOAT_EQ(output.highResPredictions[55], 13.1f);
  models.run(rampChunk(config), 8, Nemotron3StreamingState(config), config, output);
  EXPECT_EQ(scripted.predictionCount(), 3);
}

TEST(Nemotron3ModelsTest, ASplitStepPacksTheValidFramesAndMasksThePadding) {
  const auto config = smallNemotron3Config(true);
  std::vector<float> packed;
  std::vector<float> bias;
  std::vector<float> mask;
  const ScriptedModel scripted(
      kNemotron3Url, testing::nemotron3ModelDescription(config),
      [&](const platform::ml::MLFeatureProvider& input, platform::ml::MLState*) {
        const auto values = [&input](const char* name) {
          const auto array = input.featureValue(name)->multiArrayValue();
          std::vector<float> all;
          for (std::int64_t i = 0; i < array->count(); ++i) all.push_back(array->value(i));
          return all;
        };
        packed = values("packed");
        bias = values("attn_bias");
        mask = values("output_mask");
        return ScriptedOutputs{
            {"speaker_preds", MLMultiArray::create({1, 14, 2}, MLMultiArrayDataType::float32)},
            {"speaker_preds_10ms",
             MLMultiArray::create({1, 28, 2}, MLMultiArrayDataType::float32)}};
      });
  // Projection: embedding value e of a frame is the frame's value e, times 2.
  std::vector<float> projection(32 * 16, 0.0f);
  for (int e = 0; e < 16; ++e) projection[static_cast<std::size_t>(e * 16 + e)] = 2.0f;
  Nemotron3Models models(config, MLModel::load(kNemotron3Url), std::vector<float>(16, 0.0f),
                         projection, 0.0);
  Nemotron3Models::Output output;
  models.runSplit(rampChunk(config), 5, Nemotron3StreamingState(config), config, output);
  EXPECT_EQ(output.chunkLength, 3);
  ASSERT_EQ(bias.size(), 14u);
  EXPECT_EQ(std::vector<float>(bias.begin(), bias.begin() + 4),
            (std::vector<float>{0, 0, 0, -30000}));
  EXPECT_EQ(std::vector<float>(mask.begin(), mask.begin() + 4), (std::vector<float>{1, 1, 1, 0}));
  EXPECT_FLOAT_EQ(packed[2 * 16], 4.0f);  // frame 2's first band, doubled
  EXPECT_EQ(packed[3 * 16], 0.0f);
  ASSERT_EQ(output.chunkEmbeddings.size(), 4u * 16u);
  EXPECT_FLOAT_EQ(output.chunkEmbeddings[3 * 16], 6.0f);

  // The split step needs the split arrays: a monolithic model has none.
  const auto monolithic = smallNemotron3Config();
  const ScriptedModel plain(kNemotron3Url, testing::nemotron3ModelDescription(monolithic),
                            testing::scriptedNemotron3(monolithic, numberedFrames));
  auto models2 = makeModels(monolithic);
  try {
    models2.runSplit(rampChunk(monolithic), 8, Nemotron3StreamingState(monolithic), monolithic,
                     output);
    ADD_FAILURE() << "ran";
  } catch (const Nemotron3Error& error) {
    EXPECT_EQ(error.message(), "runSplit called on a non-split configuration");
  }
  EXPECT_EQ(plain.predictionCount(), 0);
}

TEST(Nemotron3ModelsTest, ReadsPaddedRowsAndOtherTypes) {
  auto padded = MLMultiArray::create({1, 3, 2}, MLMultiArrayDataType::float32);
  std::vector<float> storage(3 * 16, -1.0f);
  auto strided = MLMultiArray::create(storage.data(), {1, 3, 2}, MLMultiArrayDataType::float32,
                                      {48, 16, 1}, {});
  for (int i = 0; i < 6; ++i) strided->setValue(i, i);
  // One list takes every read, as a stream's output does.
  std::vector<float> values;
  Nemotron3Models::readFloats(*strided, values);
  EXPECT_EQ(values, (std::vector<float>{0, 1, 2, 3, 4, 5}));
  auto half = MLMultiArray::create({2, 2}, MLMultiArrayDataType::float16);
  half->setValue(3, 0.5);
  Nemotron3Models::readFloats(*half, values);
  EXPECT_EQ(values, (std::vector<float>{0, 0, 0, 0.5f}));
  Nemotron3Models::readFloats(*padded, values);
  EXPECT_EQ(values, std::vector<float>(6, 0.0f));
}

}  // namespace
}  // namespace corvane::nemotron3_models_test
