#include "engine/tts/pockettts/pocket_tts_state_engine.h"

#include <gtest/gtest.h>

#include "engine/tts/pockettts/pocket_tts_error.h"
#include "platform/ml/float16.h"
#include "platform/ml/ml_model.h"
#include "platform/ml/testing/scripted_features.h"
#include "platform/ml/testing/scripted_model.h"

namespace corvane {
namespace pocket_tts_state_engine_test {

using platform::ml::MLFeatureDescription;
using platform::ml::MLFeatureProvider;
using platform::ml::MLFeatureType;
using platform::ml::MLModel;
using platform::ml::MLModelDescription;
using platform::ml::MLMultiArray;
using platform::ml::MLMultiArrayDataType;
using platform::ml::MLState;
using platform::ml::MLStateConstraint;
using platform::ml::testing::inputArray;
using platform::ml::testing::multiArrayFeature;
using platform::ml::testing::ScriptedModel;
using platform::ml::testing::ScriptedOutputs;

constexpr std::size_t bufferElements = 512 * 1024;

struct PrefillCall {
  float validLength;
  float position;
  std::vector<float> conditioning;
};

// A two-layer stateful model: prefill records its inputs and marks k_cache0, generate returns a
// half-precision latent counting from the position and a steerable end-of-speech logit.
class StatefulModels {
 public:
  explicit StatefulModels(MLMultiArrayDataType stateType = MLMultiArrayDataType::float16,
                          bool reportsPosition = false) {
    MLModelDescription description;
    for (const char* prefix : {"k_cache", "v_cache"}) {
      for (int layer = 0; layer < 2; ++layer) {
        MLFeatureDescription state;
        state.name = prefix + std::to_string(layer);
        state.type = MLFeatureType::state;
        state.stateConstraint = MLStateConstraint{{1, 512, 16, 64}, stateType};
        description.stateDescriptions.push_back(state);
      }
    }
    auto prefillDescription = description;
    prefillDescription.inputDescriptions = {
        multiArrayFeature("conditioning", {1, 256, 1024}, MLMultiArrayDataType::float32),
        multiArrayFeature("valid_len", {1}, MLMultiArrayDataType::float32),
        multiArrayFeature("position", {1}, MLMultiArrayDataType::float32)};
    auto generateDescription = description;
    generateDescription.inputDescriptions = {
        multiArrayFeature("sequence", {1, 1, 32}, MLMultiArrayDataType::float32),
        multiArrayFeature("latent_init", {1, 32}, MLMultiArrayDataType::float32),
        multiArrayFeature("position", {1}, MLMultiArrayDataType::float32)};
    prefill_ = std::make_unique<ScriptedModel>(
        "/models/state_prefill.mlmodelc", prefillDescription,
        [this, reportsPosition](const MLFeatureProvider& input, MLState* state) {
          const auto& conditioning = inputArray(input, "conditioning");
          PrefillCall call{static_cast<float>(inputArray(input, "valid_len").value(0)),
                           static_cast<float>(inputArray(input, "position").value(0)),
                           std::vector<float>(conditioning.data<float>(),
                                              conditioning.data<float>() + conditioning.count())};
          state->withMultiArray("k_cache0",
                                [&](MLMultiArray& cache) { cache.setValue(0, call.validLength); });
          prefillCalls.push_back(std::move(call));
          ScriptedOutputs outputs;
          if (reportsPosition) {
            outputs["new_position"] = MLMultiArray::create({1}, MLMultiArrayDataType::float32, 100);
          }
          return outputs;
        });
    generate_ = std::make_unique<ScriptedModel>(
        "/models/state_generate.mlmodelc", generateDescription,
        [this](const MLFeatureProvider& input, MLState*) {
          ScriptedOutputs outputs;
          if (omitLatent) return outputs;
          const double position = inputArray(input, "position").value(0);
          auto latent = MLMultiArray::create({1, 32}, MLMultiArrayDataType::float16);
          for (int index = 0; index < 32; ++index) latent->setValue(index, position + index * 0.5);
          outputs["latent_final"] = latent;
          outputs["is_eos"] = MLMultiArray::create({1, 1, 1}, MLMultiArrayDataType::float32, eos);
          return outputs;
        });
  }

  PocketTtsStateModels models() const {
    return {MLModel::load("/models/state_prefill.mlmodelc"),
            MLModel::load("/models/state_generate.mlmodelc")};
  }

  std::vector<PrefillCall> prefillCalls;
  bool omitLatent = false;
  double eos = -7;

 private:
  std::unique_ptr<ScriptedModel> prefill_;
  std::unique_ptr<ScriptedModel> generate_;
};

std::vector<float> ramp(std::size_t count) {
  std::vector<float> values(count);
  for (std::size_t index = 0; index < count; ++index) values[index] = static_cast<float>(index);
  return values;
}

TEST(PocketTtsStateEngineTest, PrefillRunsWindowsOfAtMost256) {
  StatefulModels scripted;
  PocketTtsStateEngine engine(scripted.models(), 2);
  engine.prefill(ramp(1024), 0);
  EXPECT_TRUE(scripted.prefillCalls.empty());
  EXPECT_EQ(engine.position(), 0);

  engine.prefill(ramp(300 * 1024), 300);
  ASSERT_EQ(scripted.prefillCalls.size(), 2U);
  EXPECT_EQ(scripted.prefillCalls[0].validLength, 256);
  EXPECT_EQ(scripted.prefillCalls[1].validLength, 44);
  EXPECT_EQ(scripted.prefillCalls[1].position, 256);
  const auto& second = scripted.prefillCalls[1].conditioning;
  EXPECT_EQ(second[0], 256.0F * 1024);
  EXPECT_EQ(second[44 * 1024 - 1], 300.0F * 1024 - 1);
  EXPECT_EQ(second[44 * 1024], 0);
  // Without a "new_position" output the position advances by the vectors fed.
  EXPECT_EQ(engine.position(), 300);

  // A shorter input than the count leaves the rest of the window zero.
  engine.prefill(std::vector<float>(1024, 1.0F), 2);
  EXPECT_EQ(scripted.prefillCalls[2].conditioning[1023], 1);
  EXPECT_EQ(scripted.prefillCalls[2].conditioning[1024], 0);

  EXPECT_THROW(engine.prefill(ramp(1024), 211), PocketTTSError);
  EXPECT_EQ(scripted.prefillCalls.size(), 3U);
}

TEST(PocketTtsStateEngineTest, PrefillTakesTheModelsPosition) {
  StatefulModels scripted(MLMultiArrayDataType::float16, true);
  PocketTtsStateEngine engine(scripted.models(), 2);
  engine.prefill(ramp(1024), 1);
  EXPECT_EQ(engine.position(), 100);
}

TEST(PocketTtsStateEngineTest, GenerateStepsUntilTheCacheIsFull) {
  StatefulModels scripted;
  PocketTtsStateEngine engine(scripted.models(), 2);
  engine.restore({std::vector(2, std::vector<std::uint16_t>(bufferElements)),
                  std::vector(2, std::vector<std::uint16_t>(bufferElements)), 511});
  const auto step = engine.generate(std::vector<float>(32), std::vector<float>(32));
  ASSERT_EQ(step.latent.size(), 32U);
  EXPECT_EQ(step.latent[0], 511);
  EXPECT_EQ(step.latent[3], 512.5F);  // half precision, converted by value
  EXPECT_EQ(step.eosLogit, -7);
  EXPECT_EQ(engine.position(), 512);
  EXPECT_THROW(engine.generate(std::vector<float>(32), std::vector<float>(32)), PocketTTSError);
}

TEST(PocketTtsStateEngineTest, MissingGenerateOutputKeepsThePosition) {
  StatefulModels scripted;
  scripted.omitLatent = true;
  PocketTtsStateEngine engine(scripted.models(), 2);
  try {
    engine.generate(std::vector<float>(32), std::vector<float>(32));
    FAIL() << "no error";
  } catch (const PocketTtsStateEngine::StateError& error) {
    const auto* missing =
        std::get_if<PocketTtsStateEngine::StateError::MissingOutput>(&error.value);
    ASSERT_NE(missing, nullptr);
    EXPECT_EQ(missing->name, "latent_final");
  }
  EXPECT_EQ(engine.position(), 0);
}

TEST(PocketTtsStateEngineTest, SnapshotRestoreAndReset) {
  StatefulModels scripted;
  PocketTtsStateEngine engine(scripted.models(), 2);
  PocketTtsStateEngine::Fp16Snapshot saved{{std::vector<std::uint16_t>(bufferElements, 1),
                                            std::vector<std::uint16_t>(bufferElements, 2)},
                                           {std::vector<std::uint16_t>(bufferElements, 3),
                                            std::vector<std::uint16_t>(bufferElements, 4)},
                                           17};
  engine.restore(saved);
  EXPECT_EQ(engine.snapshot(), saved);

  engine.prefill(ramp(1024), 1);
  EXPECT_NE(engine.snapshot().kBuffers[0], saved.kBuffers[0]);
  engine.reset();
  const auto cleared = engine.snapshot();
  EXPECT_EQ(cleared.position, 0);
  EXPECT_EQ(cleared.vBuffers[1], std::vector<std::uint16_t>(bufferElements, 0));

  // A snapshot short of layers or of elements is refused, never read past its end.
  auto shortOfLayers = saved;
  shortOfLayers.vBuffers.pop_back();
  EXPECT_THROW(engine.restore(shortOfLayers), PocketTTSError);
  auto shortBuffer = saved;
  shortBuffer.vBuffers[1].resize(10);
  try {
    engine.restore(shortBuffer);
    FAIL() << "no error";
  } catch (const PocketTtsStateEngine::StateError& error) {
    const auto* mismatch =
        std::get_if<PocketTtsStateEngine::StateError::StateBufferMismatch>(&error.value);
    ASSERT_NE(mismatch, nullptr);
    EXPECT_EQ(mismatch->name, "v_cache1");
    EXPECT_EQ(mismatch->expected, 10);
    EXPECT_EQ(mismatch->actual, static_cast<std::int64_t>(bufferElements));
  }
}

TEST(PocketTtsStateEngineTest, OnlyHalfPrecisionStatesAreUsed) {
  StatefulModels scripted(MLMultiArrayDataType::float32);
  PocketTtsStateEngine engine(scripted.models(), 2);
  try {
    engine.reset();
    FAIL() << "no error";
  } catch (const PocketTtsStateEngine::StateError& error) {
    const auto* layout =
        std::get_if<PocketTtsStateEngine::StateError::UnsupportedStateLayout>(&error.value);
    ASSERT_NE(layout, nullptr);
    EXPECT_EQ(layout->name, "k_cache0");
  }
}

TEST(PocketTtsStateEngineTest, VoiceSnapshotsBecomeHalfPrecisionBuffers) {
  using Layer = PocketTtsVoiceCacheSnapshot::LayerCache;
  const auto empty = PocketTtsStateEngine::makeFp16Snapshot({Layer{{}, 9}, Layer{{}, 9}}, 0, 2);
  EXPECT_EQ(empty.position, 9);
  EXPECT_EQ(empty.kBuffers[1], std::vector<std::uint16_t>(bufferElements, 0));

  Layer layer{std::vector<float>(2048, 0.5F), 1};
  layer.cache[1024] = -2.0F;
  const auto one = PocketTtsStateEngine::makeFp16Snapshot({layer}, 1, 1);
  EXPECT_EQ(one.kBuffers[0][1023], platform::ml::floatToFloat16Bits(0.5F));
  EXPECT_EQ(one.kBuffers[0][1024], 0);
  EXPECT_EQ(one.vBuffers[0][0], platform::ml::floatToFloat16Bits(-2.0F));

  std::vector<Layer> consistent(1, Layer{std::vector<float>(513 * 2048), 0});
  try {
    PocketTtsStateEngine::makeFp16Snapshot(consistent, 513, 1);
    FAIL() << "no error";
  } catch (const PocketTTSError& error) {
    EXPECT_STREQ(error.what(), "Processing failed: voice snapshot seqLen 513 exceeds capacity 512");
  }
  EXPECT_THROW(PocketTtsStateEngine::makeFp16Snapshot({layer}, 1, 2), PocketTTSError);
  EXPECT_THROW(PocketTtsStateEngine::makeFp16Snapshot({Layer{{1.0F}, 0}}, 1, 1), PocketTTSError);
}

}  // namespace pocket_tts_state_engine_test
}  // namespace corvane
