#include "engine/tts/pockettts/pocket_tts_session.h"

#include <gtest/gtest.h>

#include <fstream>
#include <sstream>

#include "engine/tts/frontend/sentence_piece_tokenizer.h"
#include "engine/tts/pockettts/pocket_tts_error.h"
#include "engine/tts/pockettts/pocket_tts_loaded_models.h"
#include "engine/tts/pockettts/pocket_tts_model_inputs.h"
#include "engine/tts/pockettts/pocket_tts_session_factory.h"
#include "engine/tts/pockettts/pocket_tts_synthesis.h"
#include "engine/tts/pockettts/pocket_tts_text_chunking.h"
#include "engine/tts/pockettts/testing/pocket_tts_scripted_models.h"
#include "platform/log/capture_sink.h"
#include "platform/ml/ml_model.h"
#include "platform/ml/ml_multi_array.h"
#include "platform/ml/testing/scripted_features.h"
#include "platform/ml/testing/scripted_model.h"

namespace corvane {
namespace pocket_tts_session_test {

using PocketTtsSynthesizer::AudioFrame;

std::shared_ptr<const SentencePieceTokenizer> sessionTokenizer() {
  static const auto tokenizer = [] {
    std::ifstream file(CORVANE_POCKETTTS_TOKENIZER_MODEL, std::ios::binary);
    std::stringstream bytes;
    bytes << file.rdbuf();
    return std::make_shared<const SentencePieceTokenizer>(bytes.str());
  }();
  return tokenizer;
}

PocketTtsSeedSource fixedSeeds(std::uint64_t seed) {
  return [seed] { return seed; };
}

// A key-value store over the scripted models; the Mimi state starts from zeros since the
// folder holds no initial state.
struct ScriptedStore {
  testing::PocketTtsScriptedModels scripted{2};
  PocketTtsLoadedModels models;

  explicit ScriptedStore(bool withPrefill = true) {
    auto constants = std::make_shared<PocketTtsConstantsBundle>();
    constants->tokenizer = sessionTokenizer();
    constants->bosEmbedding.assign(32, 0.0F);
    constants->textEmbedTable.assign(2000 * 1024, 0.5F);
    constants->bosBeforeVoice = std::vector<float>(1024, 9.0F);
    models.constantsBundle = constants;
    models.condStepModel = scripted.condStep();
    if (withPrefill) {
      models.condPrefillModel = scripted.condPrefill();
      models.condPrefillLayerKeys = scripted.conditionerKeys();
    }
    models.flowlmStepModel = scripted.flowLMStep();
    models.flowDecoderModel = scripted.flowDecoder();
    models.mimiDecoderModel = scripted.mimiDecoder();
    models.condLayerKeys = scripted.conditionerKeys();
    models.flowlmLayerKeys = scripted.flowLMKeys();
    models.mimiDecoderKeysCache = scripted.mimiKeys();
    models.languageRootDirectory = "/nonexistent/pocket/english";
  }

  std::shared_ptr<PocketTtsConstantsBundle> constants() {
    return std::const_pointer_cast<PocketTtsConstantsBundle>(models.constantsBundle);
  }

  std::unique_ptr<PocketTtsSession> session(const PocketTtsVoiceData& voice = {},
                                            std::optional<std::uint64_t> seed = 5) {
    return PocketTtsSynthesizer::makeSession(&models, voice, seed, 0.7F, PocketTtsLanguage::english,
                                             fixedSeeds(1));
  }
};

PocketTtsVoiceData snapshotVoice(std::int64_t offset) {
  PocketTtsVoiceData voice;
  voice.cacheSnapshot = PocketTtsVoiceCacheSnapshot{{{{}, offset}, {{}, offset}}, 0};
  return voice;
}

PocketTtsVoiceData promptVoice(std::int64_t frames) {
  PocketTtsVoiceData voice;
  voice.promptLength = frames;
  for (std::int64_t frame = 0; frame < frames; ++frame) {
    voice.audioPrompt.insert(voice.audioPrompt.end(), 1024, static_cast<float>(frame + 1));
  }
  return voice;
}

struct Drained {
  std::vector<AudioFrame> frames;
  std::string error;
};

Drained drain(PocketTtsFrameStream& stream) {
  Drained drained;
  try {
    while (auto frame = stream.next()) drained.frames.push_back(std::move(*frame));
  } catch (const std::exception& error) {
    drained.error = error.what();
  }
  return drained;
}

std::string failure(const std::function<void()>& action) {
  try {
    action();
  } catch (const std::exception& error) {
    return error.what();
  }
  return "";
}

TEST(PocketTtsSessionFactoryTest, RefusesAMissingStoreOrPartInTheOrderItIsNeeded) {
  struct Case {
    const char* name;
    std::function<void(PocketTtsLoadedModels&)> change;
    std::string error;
  };
  const Case cases[] = {
      {"constants", [](auto& m) { m.constantsBundle = nullptr; },
       "Model PocketTTS constants not loaded not found"},
      // The flow decoder is needed before the keys: its message wins.
      {"flow decoder and keys",
       [](auto& m) {
         m.flowDecoderModel = nullptr;
         m.condLayerKeys.reset();
         m.mimiDecoderKeysCache.reset();
       },
       "Model PocketTTS flow_decoder model not loaded not found"},
      {"flow keys", [](auto& m) { m.flowlmLayerKeys.reset(); },
       "Model PocketTTS flowlm_step layer keys not discovered not found"},
      {"folder", [](auto& m) { m.languageRootDirectory.reset(); },
       "Model PocketTTS repository not loaded not found"},
      // The stateful road checks none of the key-value parts.
      {"state models",
       [](auto& m) {
         m.placement = PocketTtsModelPlacement::aneState;
         m.condStepModel = nullptr;
         m.mimiDecoderModel = nullptr;
       },
       "Model PocketTTS state models not loaded not found"},
  };
  for (const auto& item : cases) {
    ScriptedStore store;
    item.change(store.models);
    EXPECT_EQ(failure([&] { store.session(); }), item.error) << item.name;
    EXPECT_EQ(store.scripted.condStepPredictions, 0) << item.name;
  }
  EXPECT_EQ(failure([] {
              PocketTtsSynthesizer::makeSession(nullptr, {}, 1, 0.7F, PocketTtsLanguage::english,
                                                fixedSeeds(1));
            }),
            "Processing failed: PocketTtsSynthesizer requires a model store context.");
}

TEST(PocketTtsSessionFactoryTest, VoicePositionSetsTheChunkLimit) {
  struct Case {
    const char* name;
    PocketTtsVoiceData voice;
    bool withPrefill;
    std::int64_t position;
    std::int64_t conditioningPredictions;
  };
  const Case cases[] = {
      {"no voice", {}, true, 0, 0},
      {"prompt through cond_step", promptVoice(10), false, 11, 11},
      {"prompt through cond_prefill", promptVoice(10), true, 11, 0},
      {"snapshot at 510", snapshotVoice(510), true, 510, 0},
  };
  for (const auto& item : cases) {
    ScriptedStore store(item.withPrefill);
    if (item.voice.promptLength == 0) store.constants()->bosBeforeVoice.reset();
    const auto session = store.session(item.voice);
    EXPECT_EQ(session->setup().voiceCachePosition, item.position) << item.name;
    EXPECT_EQ(session->setup().maxTokensPerChunk, 511 - item.position) << item.name;
    EXPECT_EQ(store.scripted.condStepPredictions, item.conditioningPredictions) << item.name;
  }
  ScriptedStore store(false);
  store.session(promptVoice(2));
  // bos_before_voice first, then the prompt's vectors in order.
  EXPECT_EQ(store.scripted.conditionedValues, (std::vector<float>{9, 1, 2}));
}

TEST(PocketTtsSessionFactoryTest, RefusesVoicesThatCannotBeConditioned) {
  struct Case {
    const char* name;
    PocketTtsVoiceData voice;
    std::optional<std::vector<float>> bosBeforeVoice;
    std::string error;
  };
  auto shortPrompt = promptVoice(3);
  shortPrompt.audioPrompt.resize(2 * 1024);
  const Case cases[] = {
      {"snapshot at 511", snapshotVoice(511), std::vector<float>(1024),
       "Processing failed: PocketTTS voice conditioning uses 511 of 512 cache positions, leaving "
       "too little room for generation"},
      {"short bos_before_voice", promptVoice(1), std::vector<float>(1023),
       "Processing failed: bos_before_voice has 1023 floats, expected 1024"},
      {"no bos_before_voice", promptVoice(1), std::nullopt,
       "Processing failed: PocketTTS v1 cloned-voice prefill requires bos_before_voice constant. "
       "Re-download the language pack to get constants_bin/bos_before_voice.bin (added in the "
       "Corvane #592 fix)."},
      {"prompt shorter than its length", shortPrompt, std::vector<float>(1024),
       "Processing failed: voice prompt holds 2048 values, expected 3072"},
  };
  for (const auto& item : cases) {
    ScriptedStore store;
    store.constants()->bosBeforeVoice = item.bosBeforeVoice;
    EXPECT_EQ(failure([&] { store.session(item.voice); }), item.error) << item.name;
    EXPECT_EQ(store.scripted.condStepPredictions, 0) << item.name;
  }
  // A model without cache outputs leaves no position to start from.
  ScriptedStore cacheless;
  cacheless.models.condLayerKeys->cacheKeys.clear();
  cacheless.models.condLayerKeys->positionKeys.clear();
  EXPECT_EQ(failure([&] { cacheless.session(); }),
            "Processing failed: PocketTTS KV cache state has no position counters");
}

TEST(PocketTtsSessionTest, SpeaksEachTextAsItsOwnUtteranceAndKeepsItPrivate) {
  ScriptedStore store;
  platform::log::ScopedCaptureSink sink;
  auto session = store.session();
  session->enqueue("secret one two three four five");
  session->enqueue(" \n\t ");
  session->enqueue("secret six seven eight nine ten");
  session->finish();
  session->enqueue("never spoken");
  const auto drained = drain(session->frames());
  EXPECT_EQ(drained.error, "");
  ASSERT_FALSE(drained.frames.empty());
  std::int64_t lastUtterance = -1;
  for (const auto& frame : drained.frames) {
    ASSERT_TRUE(frame.utteranceIndex.has_value());
    if (*frame.utteranceIndex != lastUtterance) {
      EXPECT_EQ(*frame.utteranceIndex, lastUtterance + 1);
      EXPECT_EQ(frame.frameIndex, 0);
      EXPECT_EQ(frame.chunkIndex, 0);
      lastUtterance = *frame.utteranceIndex;
    }
  }
  EXPECT_EQ(lastUtterance, 1);
  bool warnedOfTheLimit = false;
  for (const auto& record : sink.records()) {
    EXPECT_EQ(record.message.find("ecret"), std::string::npos) << record.message;
    EXPECT_EQ(record.message.find("never"), std::string::npos) << record.message;
    warnedOfTheLimit = warnedOfTheLimit || record.message.find(
                                               "reached its limit of 100 frames "
                                               "before end of speech") != std::string::npos;
  }
  // Neither text reached end of speech: each stopped at its word budget, (6 + 2) × 12.5.
  EXPECT_EQ(drained.frames.size(), 2U * 100U);
  EXPECT_TRUE(warnedOfTheLimit);
}

TEST(PocketTtsSessionTest, EndOfSpeechLeavesItsTailAndChunksStartFromTheVoice) {
  ScriptedStore store;
  const std::int64_t voice = 100;
  auto session = store.session(snapshotVoice(voice));
  const std::string text = "one two three four five";
  const auto tokens = static_cast<std::int64_t>(
      PocketTtsSynthesizer::modelTokens(
          PocketTtsSynthesizer::prepareText(text, false, PocketTtsLanguage::english).text,
          *sessionTokenizer())
          .size());
  // End of speech at step 4 of every text: it starts from the voice's position each time.
  store.scripted.eosAtPosition = static_cast<int>(voice + tokens + 4);
  session->enqueue(text);
  session->enqueue(text);
  session->finish();
  const auto drained = drain(session->frames());
  EXPECT_EQ(drained.error, "");
  // Steps 0 to 6 (a long text: one frame after end of speech, two more), per text.
  ASSERT_EQ(drained.frames.size(), 14U);
  EXPECT_EQ(drained.frames[6].frameIndex, 6);
  EXPECT_EQ(drained.frames[7].frameIndex, 0);
  EXPECT_EQ(drained.frames[7].utteranceIndex, 1);
  // The Mimi state carried on: the second text's first frame differs from the first's.
  EXPECT_NE(drained.frames[0].samples[0], drained.frames[7].samples[0]);
}

TEST(PocketTtsSessionTest, CacheExhaustionFailsTheStreamAndDropsLaterTexts) {
  ScriptedStore store;
  auto session = store.session(snapshotVoice(500));
  session->enqueue("one two three four five six seven eight");
  const auto drained = drain(session->frames());
  EXPECT_NE(drained.error.find("exhausted the KV cache"), std::string::npos) << drained.error;
  const int steps = store.scripted.flowLMPredictions;
  session->enqueue("more");
  EXPECT_EQ(store.scripted.flowLMPredictions, steps);
}

TEST(PocketTtsSessionTest, CancelAndDroppingStopTheWorkerWithoutAnError) {
  ScriptedStore store;
  std::string many;
  for (int word = 0; word < 30; ++word) many += "word ";
  auto session = store.session();
  session->enqueue(many);
  ASSERT_TRUE(session->frames().next().has_value());
  session->cancel();
  const auto drained = drain(session->frames());
  EXPECT_EQ(drained.error, "");
  EXPECT_LT(drained.frames.size(), 400U);
  const int steps = store.scripted.flowLMPredictions;
  session->enqueue(many);
  EXPECT_EQ(store.scripted.flowLMPredictions, steps);

  // A session dropped mid-text, or waiting for text, stops and joins its worker.
  auto dropped = store.session();
  dropped->enqueue(many);
  ASSERT_TRUE(dropped->frames().next().has_value());
  dropped.reset();
  auto idle = store.session();
  idle.reset();
}

TEST(PocketTtsSessionTest, SameSeedSameNoiseAndNoSeedTakesTheSource) {
  auto frames = [](std::optional<std::uint64_t> seed, std::uint64_t source) {
    ScriptedStore store;
    auto session = PocketTtsSynthesizer::makeSession(
        &store.models, {}, seed, 0.7F, PocketTtsLanguage::english, fixedSeeds(source));
    session->enqueue("one two");
    session->finish();
    return drain(session->frames()).frames;
  };
  EXPECT_EQ(frames(7, 1), frames(7, 2));
  EXPECT_EQ(frames(std::nullopt, 7), frames(7, 3));
  EXPECT_NE(frames(std::nullopt, 8), frames(7, 3));
}

// The stateful pair over the six half-precision layers of an english pack: prefill records what
// it was fed, generate raises its end-of-speech logit from `eosAtPosition` on.
class ScriptedStateModels {
 public:
  ScriptedStateModels() {
    using platform::ml::MLFeatureDescription;
    using platform::ml::MLFeatureProvider;
    using platform::ml::MLFeatureType;
    using platform::ml::MLModelDescription;
    using platform::ml::MLMultiArray;
    using platform::ml::MLState;
    using platform::ml::testing::inputArray;
    using platform::ml::testing::multiArrayFeature;
    constexpr auto f32 = platform::ml::MLMultiArrayDataType::float32;
    MLModelDescription description;
    for (const char* prefix : {"k_cache", "v_cache"}) {
      for (int layer = 0; layer < 6; ++layer) {
        MLFeatureDescription state;
        state.name = prefix + std::to_string(layer);
        state.type = MLFeatureType::state;
        state.stateConstraint = platform::ml::MLStateConstraint{
            {1, 512, 16, 64}, platform::ml::MLMultiArrayDataType::float16};
        description.stateDescriptions.push_back(state);
      }
    }
    auto prefill = description;
    prefill.inputDescriptions = {multiArrayFeature("conditioning", {1, 256, 1024}, f32),
                                 multiArrayFeature("valid_len", {1}, f32),
                                 multiArrayFeature("position", {1}, f32)};
    auto generate = description;
    generate.inputDescriptions = {multiArrayFeature("sequence", {1, 1, 32}, f32),
                                  multiArrayFeature("latent_init", {1, 32}, f32),
                                  multiArrayFeature("position", {1}, f32)};
    prefill_ = std::make_unique<platform::ml::testing::ScriptedModel>(
        "/models/session_state_prefill.mlmodelc", prefill,
        [this](const MLFeatureProvider& input, MLState*) {
          const auto& conditioning = inputArray(input, "conditioning");
          prefills.push_back({static_cast<float>(inputArray(input, "valid_len").value(0)),
                              conditioning.data<float>()[0], conditioning.data<float>()[1024]});
          return platform::ml::testing::ScriptedOutputs{};
        });
    generate_ = std::make_unique<platform::ml::testing::ScriptedModel>(
        "/models/session_state_generate.mlmodelc", generate,
        [this](const MLFeatureProvider& input, MLState*) {
          const double position = inputArray(input, "position").value(0);
          platform::ml::testing::ScriptedOutputs outputs;
          outputs["latent_final"] = MLMultiArray::create({1, 32}, f32, position);
          outputs["is_eos"] =
              MLMultiArray::create({1, 1, 1}, f32, position >= eosAtPosition ? 0.0 : -10.0);
          return outputs;
        });
  }

  PocketTtsStateModels models() const {
    return {platform::ml::MLModel::load("/models/session_state_prefill.mlmodelc"),
            platform::ml::MLModel::load("/models/session_state_generate.mlmodelc")};
  }

  struct Prefill {
    float validLength;
    float first;
    float second;
  };
  std::vector<Prefill> prefills;
  double eosAtPosition = 1000;

 private:
  std::unique_ptr<platform::ml::testing::ScriptedModel> prefill_;
  std::unique_ptr<platform::ml::testing::ScriptedModel> generate_;
};

struct StateStore : ScriptedStore {
  ScriptedStateModels state;

  StateStore() {
    models.placement = PocketTtsModelPlacement::aneState;
    models.stateModelsStore = state.models();
  }
};

TEST(PocketTtsStateSessionTest, ConditionsAClonedVoiceOnceAndEndsEachChunkAfterItsTail) {
  StateStore store;
  platform::log::ScopedCaptureSink sink;
  auto session = store.session(promptVoice(10));
  EXPECT_EQ(session->setup().voiceCachePosition, 11);
  EXPECT_EQ(session->setup().maxTokensPerChunk, 500);
  const std::string text = "one two three four five";
  const auto tokens = static_cast<double>(
      PocketTtsSynthesizer::modelTokens(
          PocketTtsSynthesizer::prepareText(text, false, PocketTtsLanguage::english).text,
          *sessionTokenizer())
          .size());
  store.state.eosAtPosition = 11 + tokens + 4;
  session->enqueue(text);
  session->enqueue(text);
  session->finish();
  const auto drained = drain(session->frames());
  EXPECT_EQ(drained.error, "");
  // End of speech at step 4 and a tail of three: seven frames per text.
  ASSERT_EQ(drained.frames.size(), 14U);
  EXPECT_EQ(drained.frames[7].utteranceIndex, 1);
  EXPECT_EQ(drained.frames[7].frameIndex, 0);
  // The voice once (bos_before_voice, then the prompt), then each text from its snapshot.
  ASSERT_EQ(store.state.prefills.size(), 3U);
  EXPECT_EQ(store.state.prefills[0].validLength, 11);
  EXPECT_EQ(store.state.prefills[0].first, 9);
  EXPECT_EQ(store.state.prefills[0].second, 1);
  EXPECT_EQ(store.state.prefills[1].validLength, tokens);
  EXPECT_EQ(store.state.prefills[2].validLength, tokens);
  int snapshots = 0;
  for (const auto& record : sink.records()) {
    snapshots += record.message == "Session state voice snapshot ready at position 11" ? 1 : 0;
  }
  EXPECT_EQ(snapshots, 1);
}

TEST(PocketTtsStateSessionTest, AVoiceTheStateCannotTakeFailsTheFirstChunk) {
  struct Case {
    const char* name;
    PocketTtsVoiceData voice;
    bool withBosBeforeVoice;
    std::string error;
  };
  auto shortPrompt = promptVoice(3);
  shortPrompt.audioPrompt.resize(1024);
  const Case cases[] = {
      {"no bos_before_voice", promptVoice(2), false,
       "Processing failed: PocketTTS cloned-voice prefill requires bos_before_voice constant. "
       "Re-download the language pack (Corvane #592 fix)."},
      {"prompt shorter than its length", shortPrompt, true,
       "Processing failed: voice prompt holds 1024 values, expected 3072"},
  };
  for (const auto& item : cases) {
    StateStore store;
    if (!item.withBosBeforeVoice) store.constants()->bosBeforeVoice.reset();
    auto session = store.session(item.voice);
    session->enqueue("hello");
    const auto drained = drain(session->frames());
    EXPECT_TRUE(drained.frames.empty()) << item.name;
    EXPECT_EQ(drained.error, item.error) << item.name;
    EXPECT_TRUE(store.state.prefills.empty()) << item.name;
  }
}

TEST(PocketTtsSynthesisTest, WholeTextJoinsTheFramesIntoAWav) {
  ScriptedStore store;
  platform::log::ScopedCaptureSink sink;
  PocketTtsSynthesizer::SynthesisOptions options;
  options.seed = 3;
  const auto result = PocketTtsSynthesizer::synthesize(&store.models, "secret words", {}, options);
  EXPECT_EQ(result.frameCount, 50);  // the word budget of two words
  EXPECT_EQ(result.samples.size(), 50U * 1920U);
  EXPECT_FALSE(result.eosStep.has_value());
  ASSERT_EQ(result.audio.size(), 44U + 2U * result.samples.size());
  EXPECT_EQ(std::string(result.audio.begin(), result.audio.begin() + 4), "RIFF");
  bool sawDuration = false;
  for (const auto& record : sink.records()) {
    EXPECT_EQ(record.message.find("ecret"), std::string::npos) << record.message;
    sawDuration = sawDuration || record.message == "Audio duration: 4.00s";
  }
  EXPECT_TRUE(sawDuration);

  options.deEss = true;
  const auto filtered =
      PocketTtsSynthesizer::synthesize(&store.models, "secret words", {}, options);
  EXPECT_NE(filtered.samples, result.samples);
  auto expected = result.samples;
  PocketTtsSynthesizer::deEssSamples(expected);
  EXPECT_EQ(filtered.samples, expected);
}

TEST(PocketTtsSynthesisTest, StreamingRefusesWhatItCannotRunBeforeAnyFrame) {
  struct Case {
    const char* name;
    std::function<void(PocketTtsLoadedModels&)> change;
    std::int64_t maxTokensPerChunk;
    std::string error;
  };
  const Case cases[] = {
      {"mimi keys", [](auto& m) { m.mimiDecoderKeysCache.reset(); }, 50,
       "Model PocketTTS mimi_decoder keys not discovered not found"},
      {"cond_step before the rest",
       [](auto& m) {
         m.condStepModel = nullptr;
         m.mimiDecoderModel = nullptr;
       },
       50, "Model PocketTTS cond_step model not loaded not found"},
      {"token limit", [](auto&) {}, 0,
       "Processing failed: PocketTTS maxTokensPerChunk must be greater than zero"},
  };
  for (const auto& item : cases) {
    ScriptedStore store;
    item.change(store.models);
    PocketTtsSynthesizer::SynthesisOptions options;
    options.maxTokensPerChunk = item.maxTokensPerChunk;
    EXPECT_EQ(failure([&] {
                PocketTtsSynthesizer::synthesizeStreaming(&store.models, "hello", {}, options);
              }),
              item.error)
        << item.name;
  }
  EXPECT_EQ(failure([] {
              const PocketTtsLoadedModels* none = nullptr;
              PocketTtsSynthesizer::synthesize(none, "hello", PocketTtsVoiceData{}, {});
            }),
            "Processing failed: PocketTtsSynthesizer requires a model store context.");
  // Without cond_prefill, conditioning runs through cond_step.
  ScriptedStore withoutPrefill(false);
  PocketTtsSynthesizer::SynthesisOptions options;
  options.seed = 1;
  EXPECT_EQ(PocketTtsSynthesizer::synthesize(&withoutPrefill.models, "hi", {}, options).frameCount,
            37);
  EXPECT_GT(withoutPrefill.scripted.condStepPredictions, 0);
}

}  // namespace pocket_tts_session_test
}  // namespace corvane
