#include "engine/tts/chatterbox/chatterbox_nano_synthesizer.h"

#include <gtest/gtest.h>

#include <cmath>
#include <fstream>
#include <map>
#include <memory>
#include <mutex>
#include <stop_token>
#include <string>
#include <vector>

#include "engine/tts/chatterbox/chatterbox_error.h"
#include "engine/tts/chatterbox/chatterbox_nano_tokenizer.h"
#include "engine/tts/chatterbox/flow_vocoder_stages.h"
#include "engine/tts/frontend/split_mix64.h"
#include "platform/error/error.h"
#include "platform/ml/ml_model.h"
#include "platform/ml/testing/scripted_features.h"
#include "platform/ml/testing/scripted_model.h"
#include "platform/testing/temporary_folder.h"

namespace corvane {
namespace chatterbox_nano_synthesizer_test {
namespace {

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

constexpr int kHidden = 768;
constexpr int kLayers = 12;
constexpr std::int64_t kBlock = 1179648;
constexpr int kStop = 6562;

// Scores that make `token` all but certain.
std::shared_ptr<MLMultiArray> logitsFor(int token, std::int64_t count = 6563) {
  auto logits = MLMultiArray::create({1, 1, count}, MLMultiArrayDataType::float32);
  logits->data<float>()[token] = 60.0F;
  return logits;
}

// The key-value cache of 12 layers, every value of layer l equal to l + offset, without
// holding 14 million floats: the rows repeat through a zero stride.
std::shared_ptr<MLMultiArray> layeredCache(float offset, std::int64_t layers = kLayers) {
  auto storage = std::make_shared<std::vector<float>>(layers * 1024);
  for (std::int64_t index = 0; index < layers * 1024; ++index) {
    (*storage)[index] = static_cast<float>(index / 1024) + offset;
  }
  return MLMultiArray::create(storage->data(), {layers, kBlock / 1024, 1024},
                              MLMultiArrayDataType::float32, {1024, 0, 1}, [storage](void*) {});
}

// Everything one synthesis handed to the models.
struct Seen {
  std::mutex mutex;
  std::vector<float> prefillEmbeds;
  int inputLength = 0;
  std::vector<int> fedTokens;
  std::vector<int> curLens;
  std::vector<float> stateLayerValues;  // first value of kv_k_l, then kv_v_l, at the first decode
  std::vector<std::int32_t> flowTokens;
  int tokenLen = 0;
  int promptLen = 0;
  std::vector<float> z;
  std::vector<float> vocoderMel;
  std::vector<float> phases;
  std::vector<float> noise;
};

struct Script {
  std::map<int, int> next{{-1, 5}, {5, 6}, {6, 7}, {7, kStop}};  // fed token to next token
  std::int64_t logitCount = 6563;
  bool prefillKeys = true;
  std::int64_t cacheLayers = kLayers;
  bool flowMel = true;
};

class NanoFixture {
 public:
  NanoFixture(ChatterboxNanoOutputCapacity capacity = ChatterboxNanoOutputCapacity::standard,
              int promptTokens = 2, int conditioningRows = 3)
      : capacity_(capacity),
        slots_(ChatterboxNanoOutputCapacities::flowTokenCount(capacity)),
        prefill_(folder_ / "prefill.mlmodelc", prefillDescription(),
                 [this](const MLFeatureProvider& input, MLState*) { return runPrefill(input); }),
        decode_(folder_ / "decode.mlmodelc", decodeDescription(),
                [this](const MLFeatureProvider& input, MLState* state) {
                  return runDecode(input, *state);
                }),
        flow_(folder_ / "flow.mlmodelc", flowDescription(),
              [this](const MLFeatureProvider& input, MLState*) { return runFlow(input); }),
        vocoder_(folder_ / "vocoder.mlmodelc", vocoderDescription(),
                 [this](const MLFeatureProvider& input, MLState*) { return runVocoder(input); }) {
    std::ofstream(folder_ / "vocab.json") << R"({"H":0,"i":1,".":2})";
    std::ofstream(folder_ / "merges.txt") << "#version: 0.2\n";
    std::ofstream(folder_ / "added.json") << "{}";
    auto tables = std::make_shared<ChatterboxTables::Nano>();
    tables->textEmb = {3, kHidden, std::vector<float>(3 * kHidden)};
    for (int row = 0; row < 3; ++row) {
      std::fill_n(tables->textEmb.values.begin() + row * kHidden, kHidden, 100.0F + row);
    }
    tables->speechEmb = {6563, kHidden, std::vector<float>(6563 * kHidden)};
    for (int row = 0; row < 6563; ++row) {
      std::fill_n(tables->speechEmb.values.begin() + std::int64_t{row} * kHidden, kHidden,
                  static_cast<float>(row));
    }
    auto voice = std::make_shared<ChatterboxTables::Voice>();
    voice->condEmb = {conditioningRows, kHidden,
                      std::vector<float>(std::size_t(conditioningRows) * kHidden, -1.0F)};
    for (int token = 0; token < promptTokens; ++token) voice->promptTokens.push_back(900 + token);
    voice->promptFeat = {2 * promptTokens, 80, std::vector<float>(160 * promptTokens, 0.5F)};
    voice->embedding.assign(192, 0.25F);
    models_.prefill = MLModel::load(folder_ / "prefill.mlmodelc");
    models_.decode = MLModel::load(folder_ / "decode.mlmodelc");
    models_.flow = MLModel::load(folder_ / "flow.mlmodelc");
    models_.vocoder = MLModel::load(folder_ / "vocoder.mlmodelc");
    models_.capacity = capacity;
    models_.tokenizer = std::make_shared<const ChatterboxNanoTokenizer>(
        folder_ / "vocab.json", folder_ / "merges.txt", folder_ / "added.json");
    models_.tables = tables;
    models_.voice = voice;
  }

  ChatterboxNanoSynthesizer::Output synthesize(std::uint64_t seed, std::stop_token stop = {}) {
    return ChatterboxNanoSynthesizer(models_).synthesize("hi", 1000, seed, 0.8F, 0.95F, 1.2F, stop);
  }

  Script script;
  Seen seen;
  int slots() const { return slots_; }

 private:
  MLModelDescription prefillDescription() const {
    MLModelDescription description;
    description.inputDescriptions = {
        multiArrayFeature("inputs_embeds", {1, 512, kHidden}, MLMultiArrayDataType::float32),
        multiArrayFeature("input_len", {1}, MLMultiArrayDataType::int32)};
    return description;
  }
  MLModelDescription decodeDescription() const {
    MLModelDescription description;
    description.inputDescriptions = {
        multiArrayFeature("inputs_embeds", {1, 1, kHidden}, MLMultiArrayDataType::float32),
        multiArrayFeature("cur_len", {1}, MLMultiArrayDataType::int32)};
    for (const char* kind : {"kv_k_", "kv_v_"}) {
      for (int layer = 0; layer < kLayers; ++layer) {
        MLFeatureDescription state;
        state.name = kind + std::to_string(layer);
        state.type = MLFeatureType::state;
        state.stateConstraint = MLStateConstraint{{1, 12, 1536, 64}, MLMultiArrayDataType::float16};
        description.stateDescriptions.push_back(state);
      }
    }
    return description;
  }
  MLModelDescription flowDescription() const {
    const std::int64_t frames = 2 * slots_;
    MLModelDescription description;
    description.inputDescriptions = {
        multiArrayFeature("tokens", {1, slots_}, MLMultiArrayDataType::int32),
        multiArrayFeature("token_len", {1}, MLMultiArrayDataType::int32),
        multiArrayFeature("prompt_len", {1}, MLMultiArrayDataType::int32),
        multiArrayFeature("prompt_feat", {1, frames, 80}, MLMultiArrayDataType::float32),
        multiArrayFeature("embedding", {1, 192}, MLMultiArrayDataType::float32),
        multiArrayFeature("z", {1, 80, frames}, MLMultiArrayDataType::float32)};
    return description;
  }
  MLModelDescription vocoderDescription() const {
    const std::int64_t frames = 2 * slots_;
    MLModelDescription description;
    description.inputDescriptions = {
        multiArrayFeature("mel", {1, 80, frames}, MLMultiArrayDataType::float32),
        multiArrayFeature("phase_vec", {1, 9, 1}, MLMultiArrayDataType::float32),
        multiArrayFeature("noise", {1, 9, frames * 480}, MLMultiArrayDataType::float32)};
    return description;
  }

  static std::vector<float> floatsOf(const MLMultiArray& array) {
    return {array.data<float>(), array.data<float>() + array.count()};
  }

  ScriptedOutputs runPrefill(const MLFeatureProvider& input) {
    const std::lock_guard lock(seen.mutex);
    seen.prefillEmbeds = floatsOf(inputArray(input, "inputs_embeds"));
    seen.inputLength = inputArray(input, "input_len").data<std::int32_t>()[0];
    ScriptedOutputs outputs{{"logits", logitsFor(script.next.at(-1), script.logitCount)},
                            {"kv_v", layeredCache(0.5F, script.cacheLayers)}};
    if (script.prefillKeys) outputs["kv_k"] = layeredCache(0.0F, script.cacheLayers);
    return outputs;
  }

  ScriptedOutputs runDecode(const MLFeatureProvider& input, MLState& state) {
    const std::lock_guard lock(seen.mutex);
    const int fed = static_cast<int>(inputArray(input, "inputs_embeds").data<float>()[0]);
    seen.fedTokens.push_back(fed);
    seen.curLens.push_back(inputArray(input, "cur_len").data<std::int32_t>()[0]);
    if (seen.stateLayerValues.empty()) {
      for (const char* kind : {"kv_k_", "kv_v_"}) {
        for (int layer = 0; layer < kLayers; ++layer) {
          seen.stateLayerValues.push_back(static_cast<float>(
              state.withMultiArray(kind + std::to_string(layer),
                                   [](MLMultiArray& tensor) { return tensor.value(kBlock - 1); })));
        }
      }
    }
    const auto next = script.next.find(fed);
    return {{"logits", logitsFor(next == script.next.end() ? 4 : next->second, script.logitCount)}};
  }

  ScriptedOutputs runFlow(const MLFeatureProvider& input) {
    const std::lock_guard lock(seen.mutex);
    const MLMultiArray& tokens = inputArray(input, "tokens");
    seen.flowTokens.assign(tokens.data<std::int32_t>(),
                           tokens.data<std::int32_t>() + tokens.count());
    seen.tokenLen = inputArray(input, "token_len").data<std::int32_t>()[0];
    seen.promptLen = inputArray(input, "prompt_len").data<std::int32_t>()[0];
    seen.z = floatsOf(inputArray(input, "z"));
    const std::int64_t frames = 2 * slots_;
    if (!script.flowMel) return {};
    // Frame t of channel c reads 1000 c + t, so the vocoder's input shows which frames moved.
    auto mel = MLMultiArray::create({1, 80, frames}, MLMultiArrayDataType::float16);
    for (std::int64_t index = 0; index < 80 * frames; ++index) {
      mel->setValue(index, static_cast<double>((index / frames) * 1000 + index % frames));
    }
    return {{"mel", mel}};
  }

  ScriptedOutputs runVocoder(const MLFeatureProvider& input) {
    const std::lock_guard lock(seen.mutex);
    seen.vocoderMel = floatsOf(inputArray(input, "mel"));
    seen.phases = floatsOf(inputArray(input, "phase_vec"));
    seen.noise = floatsOf(inputArray(input, "noise"));
    // The audio is the first noise channel, so every sample depends on the seed.
    const std::int64_t samples = 2 * slots_ * 480;
    auto audio = MLMultiArray::create({1, samples}, MLMultiArrayDataType::float32);
    std::copy_n(seen.noise.begin(), samples, audio->data<float>());
    return {{"audio", audio}};
  }

  platform::testing::TemporaryFolder folder_;
  ChatterboxNanoOutputCapacity capacity_;
  int slots_;
  ScriptedModel prefill_;
  ScriptedModel decode_;
  ScriptedModel flow_;
  ScriptedModel vocoder_;
  ChatterboxNanoModels models_;
};

std::string failureText(const auto& action) {
  try {
    action();
  } catch (const ChatterboxError& error) {
    return error.what();
  }
  return "no error";
}

TEST(ChatterboxNanoSynthesizerTest, LogitsSteerTheCodesThroughFlowAndVocoder) {
  NanoFixture fixture;
  const auto output = fixture.synthesize(42);
  // "hi" is spoken as "Hi.": three text rows between the conditioning and the start token.
  EXPECT_EQ(fixture.seen.inputLength, 3 + 3 + 1);
  const auto& embeds = fixture.seen.prefillEmbeds;
  EXPECT_EQ(embeds[0], -1.0F);
  EXPECT_EQ(embeds[3 * kHidden], 100.0F);
  EXPECT_EQ(embeds[5 * kHidden + 767], 102.0F);
  EXPECT_EQ(embeds[6 * kHidden], 6561.0F);
  EXPECT_EQ(embeds[7 * kHidden], 0.0F);
  EXPECT_EQ(fixture.seen.fedTokens, (std::vector<int>{5, 6, 7}));
  EXPECT_EQ(fixture.seen.curLens, (std::vector<int>{7, 8, 9}));
  ASSERT_EQ(fixture.seen.stateLayerValues.size(), 24u);
  EXPECT_EQ(fixture.seen.stateLayerValues[3], 3.0F);
  EXPECT_EQ(fixture.seen.stateLayerValues[12 + 11], 11.5F);

  EXPECT_EQ(output.decodeSteps, 4);
  EXPECT_EQ(output.tokenCount, 6);
  std::vector<std::int32_t> expectedTokens(500, 0);
  const std::vector<std::int32_t> used{900, 901, 5, 6, 7, 4299, 4299, 4299};
  std::copy(used.begin(), used.end(), expectedTokens.begin());
  EXPECT_EQ(fixture.seen.flowTokens, expectedTokens);
  EXPECT_EQ(fixture.seen.tokenLen, 8);
  EXPECT_EQ(fixture.seen.promptLen, 2);

  // The noise follows the four sampling draws, channel after channel, over 2 (P + S) frames.
  std::uint64_t state = 42;
  for (int draw = 0; draw < 4; ++draw) splitMix64Next(state);
  EXPECT_EQ(fixture.seen.z[0], chatterboxGaussian(state));
  EXPECT_EQ(fixture.seen.z[1], chatterboxGaussian(state));
  EXPECT_NE(fixture.seen.z[15], 0.0F);
  EXPECT_EQ(fixture.seen.z[16], 0.0F);
  EXPECT_EQ(fixture.seen.z[999], 0.0F);
  EXPECT_NE(fixture.seen.z[1000], 0.0F);

  // The vocoder sees the generated frames from frame 0 (the prompt's 4 frames dropped).
  const auto& mel = fixture.seen.vocoderMel;
  EXPECT_EQ(mel[0], 4.0F);
  EXPECT_EQ(mel[11], 15.0F);
  EXPECT_EQ(mel[12], 0.0F);
  EXPECT_EQ(mel[1000 + 1], 1005.0F);
  EXPECT_EQ(fixture.seen.phases[0], 0.0F);
  for (int index = 1; index < 9; ++index) {
    EXPECT_GE(fixture.seen.phases[index], -3.1415925F);
    EXPECT_LT(fixture.seen.phases[index], 3.1415925F);
  }

  ASSERT_EQ(output.samples.size(), 12u * 480u);
  for (int index = 0; index < 480; ++index) EXPECT_EQ(output.samples[index], 0.0F);
  for (int index = 0; index < 480; index += 37) {
    const double factor = (std::cos(index * M_PI / -479.0 + M_PI) + 1) * 0.5;
    EXPECT_NEAR(output.samples[480 + index], fixture.seen.noise[480 + index] * factor, 1e-5);
  }
  EXPECT_EQ(output.samples[960], fixture.seen.noise[960]);
}

TEST(ChatterboxNanoSynthesizerTest, ASeedRepeatsAndAnotherDiffers) {
  NanoFixture fixture;
  const auto first = fixture.synthesize(7);
  const auto again = fixture.synthesize(7);
  const auto other = fixture.synthesize(8);
  EXPECT_EQ(first.samples, again.samples);
  EXPECT_NE(first.samples, other.samples);
}

TEST(ChatterboxNanoSynthesizerTest, ReportsWhatCannotBeSpoken) {
  const std::string failed = "Chatterbox synthesis failed: ";
  {
    NanoFixture fixture;
    fixture.script.next[-1] = kStop;
    EXPECT_EQ(failureText([&] { fixture.synthesize(1); }), failed + "no speech tokens generated");
  }
  {
    // A voice of 497 prompt codes leaves the standard flow no room for generated codes.
    NanoFixture fixture(ChatterboxNanoOutputCapacity::standard, 497);
    EXPECT_EQ(failureText([&] { fixture.synthesize(1); }),
              ChatterboxError::generationTooLong(1, 0).what());
  }
  {
    NanoFixture fixture(ChatterboxNanoOutputCapacity::standard, 2, 509);
    EXPECT_EQ(failureText([&] { fixture.synthesize(1); }),
              ChatterboxError::textTooLong(3, 2).what());
    NanoFixture exact(ChatterboxNanoOutputCapacity::standard, 2, 508);
    EXPECT_NO_THROW(exact.synthesize(1));
  }
}

TEST(ChatterboxNanoSynthesizerTest, RefusesModelOutputsThatDoNotFit) {
  const std::string failed = "Chatterbox synthesis failed: ";
  struct Case {
    const char* name;
    void (*change)(Script&);
    std::string message;
  };
  const std::vector<Case> cases = {
      {"a token beyond the speech table",
       [](Script& s) {
         s.logitCount = 7000;
         s.next[-1] = 6990;
       },
       failed + "sampled token 6990 has no row in speech_emb (6563 rows)"},
      {"a short cache", [](Script& s) { s.cacheLayers = 11; },
       failed + "output 'kv_k' has 12976128 values, expected at least 14155776"},
      {"no keys", [](Script& s) { s.prefillKeys = false; }, failed + "prefill outputs missing"},
      {"no mel", [](Script& s) { s.flowMel = false; }, failed + "flow output missing"},
  };
  for (const Case& c : cases) {
    NanoFixture fixture;
    c.change(fixture.script);
    EXPECT_EQ(failureText([&] { fixture.synthesize(3); }), c.message) << c.name;
  }
}

TEST(ChatterboxNanoSynthesizerTest, ExtendedCapacityFillsTheWiderWindow) {
  NanoFixture fixture(ChatterboxNanoOutputCapacity::extended, 600);
  const auto output = fixture.synthesize(5);
  EXPECT_EQ(fixture.seen.flowTokens.size(), 1000u);
  EXPECT_EQ(fixture.seen.promptLen, 600);
  EXPECT_EQ(output.samples.size(), 12u * 480u);
  EXPECT_EQ(fixture.seen.vocoderMel[0], 1200.0F);
}

TEST(ChatterboxNanoSynthesizerTest, AStopRequestEndsWithoutAudio) {
  NanoFixture fixture;
  std::stop_source source;
  source.request_stop();
  EXPECT_THROW(fixture.synthesize(1, source.get_token()), platform::CancellationError);
  EXPECT_TRUE(fixture.seen.fedTokens.empty());
}

}  // namespace
}  // namespace chatterbox_nano_synthesizer_test
}  // namespace corvane
