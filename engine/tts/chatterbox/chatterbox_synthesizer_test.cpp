#include "engine/tts/chatterbox/chatterbox_synthesizer.h"

#include <gtest/gtest.h>

#include <fstream>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "engine/tts/chatterbox/chatterbox_error.h"
#include "engine/tts/chatterbox/chatterbox_tokenizer.h"
#include "platform/ml/ml_model.h"
#include "platform/ml/testing/scripted_features.h"
#include "platform/ml/testing/scripted_model.h"
#include "platform/testing/temporary_folder.h"

namespace corvane {
namespace chatterbox_synthesizer_test {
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

constexpr int kHidden = 1024;
constexpr int kLayers = 30;
constexpr std::int64_t kBlock = 2097152;
constexpr int kVocab = 8194;
constexpr int kStop = 6562;

// Conditional logits favouring `token`, unconditional ones flat.
std::shared_ptr<MLMultiArray> guidedLogits(int token, std::int64_t count = 2 * kVocab) {
  auto logits = MLMultiArray::create({2, 1, count / 2}, MLMultiArrayDataType::float32);
  logits->data<float>()[token] = 40.0F;
  return logits;
}

// Thirty layers whose values are the layer number, the rows repeated through a zero stride.
std::shared_ptr<MLMultiArray> layeredCache(float offset) {
  auto storage = std::make_shared<std::vector<float>>(kLayers * 1024);
  for (int index = 0; index < kLayers * 1024; ++index) {
    (*storage)[index] = static_cast<float>(index / 1024) + offset;
  }
  return MLMultiArray::create(storage->data(), {kLayers, kBlock / 1024, 1024},
                              MLMultiArrayDataType::float32, {1024, 0, 1}, [storage](void*) {});
}

// Attention of three heads over `rows` query rows with all weight on key `key`.
std::shared_ptr<MLMultiArray> attentionOn(std::int64_t key, std::int64_t rows) {
  auto attention = MLMultiArray::create({3, rows, 1024}, MLMultiArrayDataType::float32);
  for (std::int64_t index = 0; index < 3 * rows; ++index) {
    attention->data<float>()[index * 1024 + key] = 1.0F;
  }
  return attention;
}

struct Seen {
  std::mutex mutex;
  std::vector<float> prefillEmbeds;
  int inputLength = 0;
  std::vector<int> fedTokens;
  std::vector<int> curLens;
  bool rowsAgree = true;
  float stateValue = 0;  // last value of kv_v_29 at the first decode
  std::vector<std::int32_t> flowTokens;
};

class MultilingualFixture {
 public:
  explicit MultilingualFixture(int promptTokens = 2, int conditioningRows = 3)
      : conditioning_(conditioningRows),
        prefill_(folder_ / "prefill.mlmodelc", prefillDescription(),
                 [this](const MLFeatureProvider& input, MLState*) { return runPrefill(input); }),
        decode_(folder_ / "decode.mlmodelc", decodeDescription(),
                [this](const MLFeatureProvider& input, MLState* state) {
                  return runDecode(input, *state);
                }),
        flow_(folder_ / "flow.mlmodelc", {},
              [this](const MLFeatureProvider& input, MLState*) { return runFlow(input); }),
        vocoder_(folder_ / "vocoder.mlmodelc", {}, [](const MLFeatureProvider& input, MLState*) {
          const MLMultiArray& noise = inputArray(input, "noise");
          auto audio = MLMultiArray::create({1, 480000}, MLMultiArrayDataType::float32);
          std::copy_n(noise.data<float>(), 480000, audio->data<float>());
          return ScriptedOutputs{{"audio", audio}};
        }) {
    std::ofstream(folder_ / "grapheme.json") << R"({
      "added_tokens": [{"id": 4, "content": "[en]"}, {"id": 5, "content": "[SPACE]"}],
      "model": {"vocab": {"[UNK]": 0, "h": 1, "i": 2, ".": 3, "[en]": 4, "[SPACE]": 5}}})";
    auto tables = std::make_shared<ChatterboxTables>();
    tables->textEmb = {256, kHidden, std::vector<float>(256 * kHidden)};
    for (int row = 0; row < 256; ++row) {
      std::fill_n(tables->textEmb.values.begin() + row * kHidden, kHidden, 100.0F * row);
    }
    tables->textPos = {256, kHidden, std::vector<float>(256 * kHidden)};
    for (int row = 0; row < 256; ++row) {
      std::fill_n(tables->textPos.values.begin() + row * kHidden, kHidden, 0.5F * row);
    }
    tables->speechEmb = {kVocab, kHidden, std::vector<float>(std::size_t(kVocab) * kHidden)};
    for (int row = 0; row < kVocab; ++row) {
      std::fill_n(tables->speechEmb.values.begin() + std::int64_t{row} * kHidden, kHidden,
                  static_cast<float>(row));
    }
    tables->speechPos = {1024, kHidden, std::vector<float>(1024 * kHidden, 0.0F)};
    auto voice = std::make_shared<ChatterboxTables::Voice>();
    voice->condEmb = {conditioningRows, kHidden,
                      std::vector<float>(std::size_t(conditioningRows) * kHidden, -1.0F)};
    for (int token = 0; token < promptTokens; ++token) voice->promptTokens.push_back(800 + token);
    voice->promptFeat = {2 * promptTokens, 80, std::vector<float>(160 * promptTokens, 0.5F)};
    voice->embedding.assign(192, 0.25F);
    models_.prefill = MLModel::load(folder_ / "prefill.mlmodelc");
    models_.decode = MLModel::load(folder_ / "decode.mlmodelc");
    models_.flow = MLModel::load(folder_ / "flow.mlmodelc");
    models_.vocoder = MLModel::load(folder_ / "vocoder.mlmodelc");
    models_.tokenizer = std::make_shared<const ChatterboxTokenizer>(folder_ / "grapheme.json");
    models_.tables = tables;
    models_.voice = voice;
  }

  ChatterboxSynthesizer::Output synthesize(std::uint64_t seed, std::string_view language = "en",
                                           std::string_view text = "hi") {
    return ChatterboxSynthesizer(models_).synthesize(text, language, seed, 0.5F, 0.8F, 2.0F, 0.05F,
                                                     1.0F);
  }

  // Fed token to the next token; -1 is the prefill.
  std::map<int, int> next{{-1, 5}, {5, 6}, {6, 7}, {7, 8}, {8, 9}, {9, 10}, {10, kStop}};
  std::int64_t logitCount = 2 * kVocab;
  Seen seen;

 private:
  static MLModelDescription prefillDescription() {
    MLModelDescription description;
    description.inputDescriptions = {
        multiArrayFeature("inputs_embeds", {2, 256, kHidden}, MLMultiArrayDataType::float32),
        multiArrayFeature("input_len", {1}, MLMultiArrayDataType::int32)};
    return description;
  }
  static MLModelDescription decodeDescription() {
    MLModelDescription description;
    description.inputDescriptions = {
        multiArrayFeature("inputs_embeds", {2, 1, kHidden}, MLMultiArrayDataType::float32),
        multiArrayFeature("cur_len", {1}, MLMultiArrayDataType::int32)};
    for (const char* kind : {"kv_k_", "kv_v_"}) {
      for (int layer = 0; layer < kLayers; ++layer) {
        MLFeatureDescription state;
        state.name = kind + std::to_string(layer);
        state.type = MLFeatureType::state;
        state.stateConstraint = MLStateConstraint{{2, 16, 1024, 64}, MLMultiArrayDataType::float16};
        description.stateDescriptions.push_back(state);
      }
    }
    return description;
  }

  ScriptedOutputs runPrefill(const MLFeatureProvider& input) {
    const std::lock_guard lock(seen.mutex);
    const MLMultiArray& embeds = inputArray(input, "inputs_embeds");
    seen.prefillEmbeds.assign(embeds.data<float>(), embeds.data<float>() + embeds.count());
    seen.inputLength = inputArray(input, "input_len").data<std::int32_t>()[0];
    return {{"logits", guidedLogits(next.at(-1), logitCount)},
            {"align_attn", attentionOn(conditioning_, 2)},
            {"kv_k", layeredCache(0.0F)},
            {"kv_v", layeredCache(0.5F)}};
  }

  ScriptedOutputs runDecode(const MLFeatureProvider& input, MLState& state) {
    const std::lock_guard lock(seen.mutex);
    const float* embeds = inputArray(input, "inputs_embeds").data<float>();
    const int fed = static_cast<int>(embeds[0]);
    seen.rowsAgree = seen.rowsAgree && std::equal(embeds, embeds + kHidden, embeds + kHidden);
    seen.fedTokens.push_back(fed);
    seen.curLens.push_back(inputArray(input, "cur_len").data<std::int32_t>()[0]);
    if (seen.fedTokens.size() == 1) {
      seen.stateValue = static_cast<float>(state.withMultiArray(
          "kv_v_29", [](MLMultiArray& tensor) { return tensor.value(kBlock - 1); }));
    }
    // The attention sits on the last text position, so the stop is allowed once it is seen.
    return {{"logits", guidedLogits(next.at(fed), logitCount)},
            {"align_attn", attentionOn(conditioning_ + 5, 1)}};
  }

  ScriptedOutputs runFlow(const MLFeatureProvider& input) {
    const std::lock_guard lock(seen.mutex);
    const MLMultiArray& tokens = inputArray(input, "tokens");
    seen.flowTokens.assign(tokens.data<std::int32_t>(),
                           tokens.data<std::int32_t>() + tokens.count());
    return {{"mel", MLMultiArray::create({1, 80, 1000}, MLMultiArrayDataType::float32)}};
  }

  platform::testing::TemporaryFolder folder_;
  int conditioning_;
  ScriptedModel prefill_;
  ScriptedModel decode_;
  ScriptedModel flow_;
  ScriptedModel vocoder_;
  ChatterboxModels models_;
};

std::string failureText(const auto& action) {
  try {
    action();
  } catch (const ChatterboxError& error) {
    return error.what();
  }
  return "no error";
}

TEST(ChatterboxSynthesizerTest, GuidedDecodeStopsOnceTheTextIsSpoken) {
  MultilingualFixture fixture;
  const auto output = fixture.synthesize(11);
  // [255, [en], h, i, ., 0]: T = 6 behind 3 conditioning rows, then two start rows.
  EXPECT_EQ(fixture.seen.inputLength, 3 + 6 + 2);
  const auto& embeds = fixture.seen.prefillEmbeds;
  const auto at = [&](int batch, int position) {
    return embeds[(std::size_t(batch) * 256 + position) * kHidden];
  };
  EXPECT_EQ(at(0, 0), -1.0F);
  EXPECT_EQ(at(0, 3), 25500.0F);       // text start 255, position 0
  EXPECT_EQ(at(0, 4), 400.0F + 0.5F);  // "[en]" at position 1
  EXPECT_EQ(at(1, 4), 0.5F);           // the unconditional row keeps only the position
  EXPECT_EQ(at(1, 8), 2.5F);
  EXPECT_EQ(at(0, 9), 6561.0F);
  EXPECT_EQ(at(1, 10), 6561.0F);
  EXPECT_EQ(at(0, 11), 0.0F);

  EXPECT_EQ(fixture.seen.fedTokens, (std::vector<int>{5, 6, 7, 8, 9, 10}));
  EXPECT_EQ(fixture.seen.curLens, (std::vector<int>{11, 12, 13, 14, 15, 16}));
  EXPECT_TRUE(fixture.seen.rowsAgree);
  EXPECT_EQ(fixture.seen.stateValue, 29.5F);
  EXPECT_EQ(output.decodeSteps, 7);
  EXPECT_EQ(output.tokenCount, 6);
  const std::vector<std::int32_t> used{800, 801, 5, 6, 7, 8, 9, 10};
  EXPECT_TRUE(std::equal(used.begin(), used.end(), fixture.seen.flowTokens.begin()));
  EXPECT_EQ(fixture.seen.flowTokens[8], 0);
  ASSERT_EQ(output.samples.size(), 12u * 480u);
  EXPECT_EQ(output.samples[0], 0.0F);
  EXPECT_NE(output.samples[1000], 0.0F);

  const auto again = fixture.synthesize(11, "EN");
  EXPECT_EQ(again.samples, output.samples);
  EXPECT_NE(fixture.synthesize(12).samples, output.samples);
}

TEST(ChatterboxSynthesizerTest, RefusesWhatItCannotSpeakBeforeRunningModels) {
  MultilingualFixture fixture;
  for (const char* language : {"zh", "ja", "", "english"}) {
    EXPECT_EQ(failureText([&] { fixture.synthesize(1, language); }),
              ChatterboxError::unsupportedLanguage(language).what());
  }
  MultilingualFixture longVoice(2, 249);
  EXPECT_EQ(failureText([&] { longVoice.synthesize(1); }),
            ChatterboxError::textTooLong(6, 5).what());
  EXPECT_TRUE(fixture.seen.prefillEmbeds.empty());
  EXPECT_TRUE(longVoice.seen.prefillEmbeds.empty());
}

TEST(ChatterboxSynthesizerTest, ReportsEmptyOrOversizedSpeechAndShortOutputs) {
  {
    // "." makes a text of four tokens, too short for the analyzer to hold the stop back.
    MultilingualFixture fixture;
    fixture.next[-1] = kStop;
    EXPECT_EQ(failureText([&] { fixture.synthesize(1, "en", "."); }),
              "Chatterbox synthesis failed: no speech tokens generated");
  }
  {
    MultilingualFixture fixture(495);
    EXPECT_EQ(failureText([&] { fixture.synthesize(1); }),
              ChatterboxError::generationTooLong(6, 5).what());
  }
  {
    MultilingualFixture fixture;
    fixture.logitCount = 2 * 8000;
    EXPECT_EQ(failureText([&] { fixture.synthesize(1); }),
              "Chatterbox synthesis failed: output 'logits' has 16000 values, expected at least "
              "16388");
  }
}

}  // namespace
}  // namespace chatterbox_synthesizer_test
}  // namespace corvane
