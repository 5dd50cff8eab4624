#include "engine/tts/pockettts/pocket_tts_prefill.h"

#include <gtest/gtest.h>

#include <cmath>

#include "engine/tts/pockettts/pocket_tts_error.h"
#include "engine/tts/pockettts/pocket_tts_layer_keys.h"
#include "engine/tts/pockettts/testing/pocket_tts_scripted_models.h"
#include "platform/ml/ml_model.h"

namespace corvane::PocketTtsSynthesizer {
namespace pocket_tts_prefill_test {

// A cloned voice of `frames` frames whose frame f starts with the value 100 + f.
PocketTtsVoiceData clonedVoice(std::int64_t frames) {
  PocketTtsVoiceData voice;
  voice.promptLength = frames;
  voice.audioPrompt.resize(static_cast<std::size_t>(frames) * 1024);
  for (std::int64_t frame = 0; frame < frames; ++frame) {
    voice.audioPrompt[static_cast<std::size_t>(frame) * 1024] = static_cast<float>(100 + frame);
  }
  return voice;
}

std::vector<std::vector<float>> textEmbeddings(int count) {
  std::vector<std::vector<float>> rows;
  for (int index = 0; index < count; ++index) {
    rows.emplace_back(1024, static_cast<float>(1000 + index));
  }
  return rows;
}

struct Prefill {
  testing::PocketTtsScriptedModels scripted{2};
  std::shared_ptr<platform::ml::MLModel> condStep = scripted.condStep();
  std::shared_ptr<platform::ml::MLModel> condPrefill = scripted.condPrefill();
  PocketTtsLayerKeys keys = scripted.conditionerKeys();
  std::optional<std::vector<float>> bos = std::vector<float>(1024, 7.0F);

  KVCacheState run(const PocketTtsVoiceData& voice, int texts, bool useCondPrefill,
                   bool withPrefillKeys = true) {
    return prefillKVCache(
        voice, textEmbeddings(texts), bos,
        {*condStep, keys, condPrefill.get(), withPrefillKeys ? &keys : nullptr, useCondPrefill});
  }
};

TEST(PrefillTest, ClonedVoiceThenTextOneVectorAtATime) {
  Prefill prefill;
  const auto state = prefill.run(clonedVoice(3), 2, false);
  EXPECT_EQ(prefill.scripted.conditionedValues, (std::vector<float>{7, 100, 101, 102, 1000, 1001}));
  EXPECT_EQ(currentKVCachePosition(state.positions), 6);

  // cond_prefill asked for but not there: everything goes one vector at a time.
  Prefill withoutKeys;
  withoutKeys.run(clonedVoice(3), 1, true, false);
  EXPECT_EQ(withoutKeys.scripted.condStepPredictions, 5);
}

TEST(PrefillTest, WindowsOfTheConditioningPrefill) {
  Prefill prefill;
  const auto state = prefill.run(clonedVoice(3), 300, true);
  EXPECT_EQ(prefill.scripted.prefillLengths, (std::vector<float>{4, 256, 44}));
  EXPECT_EQ(prefill.scripted.condStepPredictions, 0);
  // Rows past the valid ones are zero (a NaN would mark one that is not).
  for (const float value : prefill.scripted.conditionedValues) EXPECT_FALSE(std::isnan(value));
  EXPECT_EQ(prefill.scripted.conditionedValues.size(), 304U);
  EXPECT_EQ(prefill.scripted.conditionedValues[4 + 299], 1299);
  EXPECT_EQ(currentKVCachePosition(state.positions), 304);

  // The room for all vectors is tested once, before any prediction.
  Prefill crowded;
  EXPECT_THROW(crowded.run(clonedVoice(3), 509, true), PocketTTSError);
  EXPECT_EQ(crowded.scripted.prefillLengths, (std::vector<float>{4}));
}

TEST(PrefillTest, SnapshotAndEmptyVoices) {
  Prefill prefill;
  PocketTtsVoiceData builtIn;
  builtIn.cacheSnapshot = PocketTtsVoiceCacheSnapshot{
      {{std::vector<float>(2048, 1.0F), 9}, {std::vector<float>(2048, 1.0F), 9}}, 1};
  prefill.bos.reset();  // a snapshot voice needs none
  const auto fromSnapshot = prefill.run(builtIn, 0, false);
  EXPECT_EQ(currentKVCachePosition(fromSnapshot.positions), 9);
  EXPECT_EQ(fromSnapshot.caches[1]->value(1023), 1);
  const auto empty = prefill.run(PocketTtsVoiceData{}, 0, false);
  EXPECT_EQ(currentKVCachePosition(empty.positions), 0);
  EXPECT_EQ(prefill.scripted.condStepPredictions, 0);
}

TEST(PrefillTest, MalformedVoicesAreRefusedBeforeAnyPrediction) {
  struct Case {
    std::optional<std::vector<float>> bos;
    PocketTtsVoiceData voice;
    std::string message;
  };
  auto shortPrompt = clonedVoice(3);
  shortPrompt.audioPrompt.resize(2 * 1024);
  const Case cases[] = {
      {std::nullopt, clonedVoice(1),
       "Processing failed: PocketTTS v1 cloned-voice prefill requires bos_before_voice constant. "
       "Re-download the language pack to get constants_bin/bos_before_voice.bin (added in the "
       "Corvane #592 fix)."},
      {std::vector<float>(512), clonedVoice(1),
       "Processing failed: bos_before_voice has 512 floats, expected 1024"},
      {std::vector<float>(1024), shortPrompt,
       "Processing failed: voice prompt holds 2048 values, expected 3072"},
  };
  for (const auto& item : cases) {
    for (const bool useCondPrefill : {false, true}) {
      Prefill prefill;
      prefill.bos = item.bos;
      try {
        prefill.run(item.voice, 1, useCondPrefill);
        ADD_FAILURE() << "no error for " << item.message;
      } catch (const PocketTTSError& error) {
        EXPECT_EQ(error.what(), item.message);
      }
      EXPECT_TRUE(prefill.scripted.conditionedValues.empty());
    }
  }
}

TEST(PrefillTest, EmbeddingArrayStaysInsideItsValues) {
  const std::vector<float> values(2048, 1.0F);
  EXPECT_EQ(makeEmbeddingArray(values, 1024, 1024)->count(), 1024);
  EXPECT_THROW(makeEmbeddingArray(values, 1025, 1024), PocketTTSError);
  EXPECT_THROW(makeEmbeddingArray(values, 4096, 0), PocketTTSError);
}

}  // namespace pocket_tts_prefill_test
}  // namespace corvane::PocketTtsSynthesizer
