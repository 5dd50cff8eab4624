#include "engine/tts/pockettts/pocket_tts_model_store.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <string>
#include <vector>

#include "engine/tts/frontend/sentence_piece_tokenizer.h"
#include "engine/tts/pockettts/pocket_tts_constants_loader.h"
#include "engine/tts/pockettts/pocket_tts_error.h"
#include "engine/tts/pockettts/pocket_tts_model_inputs.h"
#include "engine/tts/pockettts/pocket_tts_streaming_generator.h"
#include "engine/tts/pockettts/pocket_tts_voice_cloner.h"
#include "engine/tts/pockettts/testing/pocket_tts_pack_fixture.h"
#include "platform/files/read_file.h"
#include "platform/ml/ml_model.h"
#include "platform/ml/ml_model_description.h"

namespace corvane::pocket_tts_model_store_test {
namespace {

namespace fs = std::filesystem;
using Placement = PocketTtsModelPlacement;
using Precision = PocketTtsPrecision;

constexpr auto english = PocketTtsLanguage::english;
constexpr auto german24 = PocketTtsLanguage::german24L;

void writeBytes(const fs::path& file, const std::string& bytes) {
  std::ofstream(file, std::ios::binary | std::ios::trunc) << bytes;
}

std::string readBytes(const fs::path& file) {
  return platform::files::readWholeFile(file).value_or("<absent>");
}

template <typename Call>
std::string errorOf(Call call) {
  try {
    call();
  } catch (const std::exception& error) {
    return error.what();
  }
  return "<no error>";
}

class PocketTtsModelStoreTest : public testing::PocketTtsPackFixture {
 protected:
  std::unique_ptr<PocketTtsModelStore> makeStore(PocketTtsLanguage language,
                                                 Placement placement = Placement::gpu,
                                                 Precision precision = Precision::fp16,
                                                 bool supportsStatefulModels = true) {
    return std::make_unique<PocketTtsModelStore>(language, models(), precision, placement,
                                                 PocketTtsComputeUnits::defaults(),
                                                 supportsStatefulModels);
  }
  std::vector<std::string> storeMessages() const {
    return testing::messagesOf(sink_, "PocketTtsModelStore");
  }
  bool storeLogged(const std::string& message) const {
    const auto lines = storeMessages();
    return std::find(lines.begin(), lines.end(), message) != lines.end();
  }
  // 24 kHz samples of one level.
  static std::vector<float> level(std::size_t count, float value) {
    return std::vector<float>(count, value);
  }
};

TEST_F(PocketTtsModelStoreTest, LoadsTheGpuPackWithItsFeatureNamesAndConstants) {
  const auto store = makeStore(english);
  store->loadIfNeeded();

  EXPECT_EQ(store->repoDir(), languageRoot(english));
  EXPECT_EQ(store->condStep(), store->condPrefill());
  EXPECT_TRUE(store->hasCondPrefill());
  EXPECT_NE(store->flowlmStep(), nullptr);
  EXPECT_NE(store->flowDecoder(), nullptr);
  EXPECT_NE(store->mimiDecoder(), nullptr);
  EXPECT_FALSE(store->stateModelsStore());

  const auto conditioner = store->condLayerKeys();
  ASSERT_TRUE(conditioner);
  EXPECT_EQ(conditioner->cacheKeys,
            (std::vector<std::string>{"new_cache_1_out", "new_cache_3_out", "new_cache_5_out",
                                      "new_cache_7_out", "new_cache_9_out", "new_cache_11_out"}));
  EXPECT_EQ(conditioner->positionKeys.back(), "new_position_5");
  EXPECT_FALSE(conditioner->transformerOut);
  EXPECT_EQ(store->condPrefillLayerKeys(), conditioner);
  const auto flow = store->flowlmLayerKeys();
  ASSERT_TRUE(flow);
  EXPECT_EQ(flow->transformerOut, "transformer_out");
  EXPECT_EQ(flow->eosLogit, "is_eos");
  const auto mimi = store->mimiDecoderKeysCache();
  ASSERT_TRUE(mimi);
  EXPECT_EQ(mimi->audioOutput, "audio_out");
  EXPECT_EQ(mimi->stateMapping,
            (std::vector<PocketTtsMimiKeys::StatePair>{{"attn0_offset", "var_41"},
                                                       {"conv0_prev", "var_40"},
                                                       {"res0_conv0_prev", "out_7"},
                                                       {"res0_conv1_prev", "out_12"}}));

  const auto constants = store->constants();
  EXPECT_EQ(constants->bosEmbedding.size(), 32u);
  EXPECT_EQ(constants->textEmbedTable.size() % 1024, 0u);
  ASSERT_TRUE(constants->bosBeforeVoice);
  EXPECT_FALSE(constants->tokenizer->encode("hello world").empty());
  EXPECT_TRUE(storeLogged("Loading PocketTTS CoreML models (language=english, precision=fp16)..."));
  EXPECT_TRUE(storeLogged("Loaded cond_prefill.mlmodelc (computeUnits=all)"));
  EXPECT_TRUE(storeLogged("Loaded mimi_decoder.mlmodelc (computeUnits=cpuOnly)"));
  EXPECT_TRUE(storeLogged("PocketTTS constants loaded"));

  const auto lines = storeMessages().size();
  hub_.clearRequests();
  store->loadIfNeeded();
  EXPECT_TRUE(hub_.requests().empty());
  EXPECT_EQ(storeMessages().size(), lines);
}

TEST_F(PocketTtsModelStoreTest, EachPlacementLoadsItsOwnFiles) {
  struct Case {
    Placement placement;
    Precision precision;
    std::vector<std::string> lines;
    bool fixedNames;
  };
  const Case cases[] = {
      {Placement::gpu,
       Precision::int8,
       {"Loaded cond_prefill.mlmodelc (computeUnits=all)",
        "Loaded flowlm_stepv2.mlmodelc (computeUnits=all)",
        "Loaded flow_decoder_fused.mlmodelc (computeUnits=all)"},
       false},
      {Placement::ane,
       Precision::int8,
       {"Loaded cond_prefill_ane.mlmodelc (computeUnits=all)",
        "Loaded flowlm_step_ane.mlmodelc (computeUnits=cpuAndNeuralEngine)",
        "Loaded flow_decoder_fused.mlmodelc (computeUnits=all)"},
       true},
  };
  cache("v2.1/english");
  for (const auto& c : cases) {
    const auto store = makeStore(english, c.placement, c.precision);
    store->loadIfNeeded();
    for (const auto& line : c.lines) EXPECT_TRUE(storeLogged(line)) << line;
    EXPECT_EQ(store->flowlmLayerKeys() == PocketTtsLayerKeys::fixedNames(6, true), c.fixedNames);
    EXPECT_EQ(store->condLayerKeys() == PocketTtsLayerKeys::fixedNames(6, false), c.fixedNames);
  }
}

TEST_F(PocketTtsModelStoreTest, TheStatePlacementLoadsBothFunctionsOfOneFolder) {
  const auto store = makeStore(english, Placement::aneState);
  store->loadIfNeeded();

  const auto state = store->stateModelsStore();
  ASSERT_TRUE(state);
  EXPECT_EQ(state->prefill->configuration().functionName, "prefill");
  EXPECT_EQ(state->generate->configuration().functionName, "generate");
  EXPECT_EQ(state->prefill->configuration().computeUnits,
            platform::ml::MLComputeUnits::cpuAndNeuralEngine);
  PocketTtsStateEngine engine(*state, 6);
  EXPECT_EQ(engine.snapshot().kBuffers.size(), 6u);  // the functions share the caches
  engine.prefill(std::vector<float>(3 * 1024, 0.5F), 3);
  EXPECT_EQ(engine.position(), 3.0F);
  const auto step = engine.generate(std::vector<float>(32, std::nanf("")), std::vector<float>(32));
  EXPECT_FLOAT_EQ(step.latent[31], 1.0F);  // the first step of a chunk
  EXPECT_FLOAT_EQ(step.eosLogit, 10.0F * (1.0F - 3.0F) - 4.5F);
  EXPECT_EQ(store->condStepModel(), nullptr);
  EXPECT_FALSE(store->hasCondPrefill());
  EXPECT_NE(store->mimiDecoderModel(), nullptr);
  EXPECT_TRUE(store->mimiDecoderKeysCache());
  EXPECT_NE(store->constantsBundle(), nullptr);
  EXPECT_TRUE(
      storeLogged("Loaded pocket_state.mlmodelc (functions: prefill, generate; "
                  "computeUnits=cpuAndNeuralEngine)"));
}

TEST_F(PocketTtsModelStoreTest, TheStatePlacementNeedsStatefulModels) {
  const auto store = makeStore(english, Placement::aneState, Precision::fp16, false);
  EXPECT_EQ(errorOf([&] { store->loadIfNeeded(); }),
            "Processing failed: PocketTTS `.aneState` placement requires macOS 15+/iOS 18+ "
            "(MLState and multifunction CoreML models).");
  EXPECT_FALSE(store->stateModelsStore());
  EXPECT_EQ(store->repoDir(), languageRoot(english));  // the download stays
}

// A load that fails after its models are in hand stores none of them: the store would otherwise
// report loaded for good, with no keys or constants, and never try again.
TEST_F(PocketTtsModelStoreTest, ALoadThatFailsLateLeavesTheStoreUnloadedAndRetries) {
  struct Case {
    const char* name;
    PocketTtsLanguage language;
    std::function<void(const fs::path& root)> spoil;
    std::string error;
  };
  const Case cases[] = {
      {"constants", english,
       [](const fs::path& root) {
         writeBytes(root / "constants_bin" / "bos_emb.bin", std::string(127, '\0'));
       },
       "bos_emb"},
      {"feature names", german24,
       [this](const fs::path& root) {
         fs::remove_all(root / "flowlm_step.mlmodelc");
         fs::copy(madeRepository() / "v2.1/english/flowlm_step.mlmodelc",
                  root / "flowlm_step.mlmodelc", fs::copy_options::recursive);
       },
       "PocketTTS layer-key discovery on flowlm_step: expected 24 cache outputs, found 6"},
  };
  for (const auto& c : cases) {
    const std::string pack = repositoryPath(c.language);
    cache(pack);
    const fs::path root = languageRoot(c.language);
    c.spoil(root);
    const auto store = makeStore(c.language);

    EXPECT_EQ(errorOf([&] { store->loadIfNeeded(); }), c.error) << c.name;
    EXPECT_EQ(store->condStepModel(), nullptr) << c.name;
    EXPECT_EQ(store->flowlmStepModel(), nullptr) << c.name;
    EXPECT_FALSE(store->flowlmLayerKeys()) << c.name;
    EXPECT_EQ(errorOf([&] { store->constants(); }),
              "Model PocketTTS constants not loaded not found")
        << c.name;

    fs::remove_all(root);
    cache(pack);
    store->loadIfNeeded();
    EXPECT_NE(store->condStepModel(), nullptr) << c.name;
    EXPECT_NE(store->constants(), nullptr) << c.name;
  }
}

TEST_F(PocketTtsModelStoreTest, ReadingWhatIsNotLoadedNamesIt) {
  const auto store = makeStore(english);
  const std::vector<std::pair<std::function<void()>, std::string>> cases = {
      {[&] { store->condStep(); }, "Model PocketTTS cond_step model not loaded not found"},
      {[&] { store->condPrefill(); }, "Model PocketTTS cond_prefill model not loaded not found"},
      {[&] { store->flowlmStep(); }, "Model PocketTTS flowlm_step model not loaded not found"},
      {[&] { store->flowDecoder(); }, "Model PocketTTS flow_decoder model not loaded not found"},
      {[&] { store->mimiDecoder(); }, "Model PocketTTS mimi_decoder model not loaded not found"},
      {[&] { store->constants(); }, "Model PocketTTS constants not loaded not found"},
      {[&] { store->repoDir(); }, "Model PocketTTS repository not loaded not found"},
      {[&] { store->voiceData("alba"); }, "Model PocketTTS repository not loaded not found"},
      {[&] { store->mimiEncoder(); },
       "Model Mimi encoder not loaded. Call loadMimiEncoderIfNeeded() first. not found"},
      {[&] { store->cloneVoice(level(24000, 0.1F)); },
       "Model Mimi encoder not loaded. Call loadMimiEncoderIfNeeded() first. not found"},
  };
  for (const auto& [call, message] : cases) EXPECT_EQ(errorOf(call), message);
  EXPECT_FALSE(store->isMimiEncoderAvailable());
  EXPECT_FALSE(store->speakerProjection());
  EXPECT_TRUE(hub_.requests().empty());
}

TEST_F(PocketTtsModelStoreTest, AVoiceIsFetchedOnceAndKept) {
  const auto store = makeStore(english);
  store->loadIfNeeded();
  fs::remove(languageRoot(english) / "constants_bin" / "alba.safetensors");
  hub_.clearRequests();

  const auto first = store->voiceData("alba");
  const auto second = store->voiceData("alba");

  EXPECT_EQ(first, second);
  ASSERT_TRUE(first->cacheSnapshot);
  EXPECT_EQ(first->cacheSnapshot->cacheSeqLen, 4);
  EXPECT_EQ(fetchedPaths(),
            std::vector<std::string>{"v2.1/english/constants_bin/alba.safetensors"});
}

TEST_F(PocketTtsModelStoreTest, EnglishClonesThroughTheSharedEncoderWithoutProjection) {
  const auto store = makeStore(english);
  store->loadIfNeeded();
  EXPECT_FALSE(store->isMimiEncoderAvailable());
  store->loadMimiEncoderIfNeeded();
  EXPECT_TRUE(store->isMimiEncoderAvailable());
  EXPECT_FALSE(store->mimiEncoderIsPackLocal());
  EXPECT_FALSE(store->speakerProjection());  // English needs none: no warning either
  for (const auto& line : storeMessages()) EXPECT_EQ(line.find("projection"), std::string::npos);

  const auto voice = store->cloneVoice(level(24000, 0.25F));

  // Frame means (0.25, and 0.125 for the last, half-filled frame) plus 0.5, times a ramp.
  EXPECT_EQ(voice.promptLength, 13);
  ASSERT_EQ(voice.audioPrompt.size(), 13u * 1024u);
  EXPECT_FLOAT_EQ(voice.audioPrompt[512], 0.75F * 0.5F);
  EXPECT_FLOAT_EQ(voice.audioPrompt[12 * 1024 + 512], 0.625F * 0.5F);
  EXPECT_FALSE(voice.cacheSnapshot);
  EXPECT_TRUE(storeLogged("Loading Mimi encoder for voice cloning..."));
}

TEST_F(PocketTtsModelStoreTest, APackWithItsOwnEncoderClonesWithoutProjection) {
  const auto store = makeStore(german24);
  store->loadIfNeeded();
  store->loadMimiEncoderIfNeeded();
  ASSERT_TRUE(store->speakerProjection());  // present, and still not applied
  EXPECT_TRUE(store->mimiEncoderIsPackLocal());
  EXPECT_TRUE(storeLogged("Loading pack-local Mimi encoder (german_24l)..."));

  const auto voice = store->cloneVoice(level(48000, 0.25F));

  EXPECT_EQ(voice.promptLength, 25);
  EXPECT_FLOAT_EQ(voice.audioPrompt[512], 0.375F);  // exact in half precision
  EXPECT_FALSE(fs::exists(repository() / "mimi_encoderv2.mlmodelc"));
}

class PocketTtsSharedEncoderStoreTest : public PocketTtsModelStoreTest {
 public:
  PocketTtsSharedEncoderStoreTest() {
    leaveOut_ = [](const std::string& path) {
      return path.starts_with("v2.1/german_24l/mimi_encoderv3.mlmodelc");
    };
  }
};

TEST_F(PocketTtsSharedEncoderStoreTest, WithoutItsOwnEncoderAPackReprojectsTheSharedOne) {
  const auto store = makeStore(german24);
  store->loadIfNeeded();
  store->loadMimiEncoderIfNeeded();
  EXPECT_FALSE(store->mimiEncoderIsPackLocal());
  const auto projection = store->speakerProjection();
  ASSERT_TRUE(projection);
  EXPECT_EQ(projection->encoderRecoverPinv.size(), 32768u);

  const auto voice = store->cloneVoice(level(24000, 0.25F));

  const auto raw =
      PocketTtsVoiceCloner::cloneVoice(level(24000, 0.25F), *store->mimiEncoder(), std::nullopt);
  ASSERT_EQ(voice.audioPrompt.size(), raw.audioPrompt.size());
  // Row 0, column 7 by hand: (A · pinv) · targetProjᵀ.
  double expected = 0;
  for (int k = 0; k < 32; ++k) {
    double latent = 0;
    for (int j = 0; j < 1024; ++j) {
      latent += static_cast<double>(raw.audioPrompt[static_cast<std::size_t>(j)]) *
                projection->encoderRecoverPinv[static_cast<std::size_t>(j * 32 + k)];
    }
    expected += latent * projection->targetProj[static_cast<std::size_t>(7 * 32 + k)];
  }
  EXPECT_NEAR(voice.audioPrompt[7], expected, 1e-4);
}

TEST_F(PocketTtsModelStoreTest, ProjectionFilesOfTheWrongSizeAreIgnoredWithAWarning) {
  const auto store = makeStore(german24);
  store->loadIfNeeded();
  const fs::path weight = languageRoot(german24) / "constants_bin" / "speaker_proj_weight.bin";
  const std::string whole = readBytes(weight);
  writeBytes(weight, whole.substr(0, 131071));

  EXPECT_FALSE(store->speakerProjection());
  EXPECT_TRUE(storeLogged(
      "PocketTTS projection file speaker_proj_weight.bin has 131071 bytes, expected 131072; "
      "ignoring."));
  EXPECT_TRUE(storeLogged(
      "PocketTTS speaker projection assets missing for german_24l (need encoder_recover_pinv.bin "
      "at repo root and speaker_proj_weight.bin in constants_bin). Live voice cloning will not "
      "place the voice correctly until they are available (#793)."));

  writeBytes(weight, whole);  // nothing was kept: the next call reads both files again
  EXPECT_TRUE(store->speakerProjection());
}

TEST_F(PocketTtsModelStoreTest, AMissingProjectionWarnsOnlyWhereCloningNeedsIt) {
  struct Case {
    PocketTtsLanguage language;
    std::string warning;  // empty: none
  };
  const Case cases[] = {
      {english, ""},
      {PocketTtsLanguage::german,
       "PocketTTS live voice cloning for the german (6-layer) pack requires the pack-local "
       "mimi_encoderv3.mlmodelc, which is unavailable \u2014 the shared-encoder fallback produces "
       "garbled/truncated output for this pack. Retry once the encoder can be downloaded, or use "
       "the 24-layer variant (german_24l) (#793)."},
      {german24,
       "PocketTTS speaker projection assets missing for german_24l (need encoder_recover_pinv.bin "
       "at repo root and speaker_proj_weight.bin in constants_bin). Live voice cloning will not "
       "place the voice correctly until they are available (#793)."},
  };
  // A six-layer pack other than English: the English files under the German folder name.
  fs::create_directories(languageRoot(PocketTtsLanguage::german).parent_path());
  fs::copy(madeRepository() / "v2.1/english", languageRoot(PocketTtsLanguage::german),
           fs::copy_options::recursive);
  cache("v2.1/german_24l");
  cache("v2.1/english");
  for (const auto& c : cases) {
    const auto store = makeStore(c.language);
    store->loadIfNeeded();
    fs::remove(repository() / "encoder_recover_pinv.bin");
    const auto before = storeMessages().size();

    EXPECT_FALSE(store->speakerProjection()) << rawValue(c.language);

    const auto lines = storeMessages();
    const std::vector<std::string> added(lines.begin() + static_cast<std::ptrdiff_t>(before),
                                         lines.end());
    EXPECT_EQ(added,
              c.warning.empty() ? std::vector<std::string>{} : std::vector<std::string>{c.warning})
        << rawValue(c.language);
  }
}

// The packs are what a whole synthesis runs on: the end of speech comes from the flow step, at
// the step that the BOS embedding's value 30 steers.
TEST_F(PocketTtsModelStoreTest, TheLoadedPackSpeaksUntilItsSteeredEndOfSpeech) {
  const auto frameCount = [this](Placement placement, float steering) {
    const fs::path bos = languageRoot(english) / "constants_bin" / "bos_emb.bin";
    std::string bytes = readBytes(bos);
    std::memcpy(bytes.data() + 30 * sizeof(float), &steering, sizeof steering);
    writeBytes(bos, bytes);
    const auto store = makeStore(english, placement);
    store->loadIfNeeded();
    auto generator = std::make_unique<PocketTtsSynthesizer::StreamingGenerator>();
    generator->constants = *store->constants();
    generator->voiceData = *store->voiceData("alba");
    generator->chunks = {{"Hello world.", false}};
    generator->condModel = store->condStep();
    generator->condPrefillModel = store->condPrefill();
    generator->useCondPrefill = true;
    generator->stepModel = store->flowlmStep();
    generator->flowModel = store->flowDecoder();
    generator->mimiModel = store->mimiDecoder();
    generator->condLayerKeys = *store->condLayerKeys();
    generator->condPrefillLayerKeys = store->condPrefillLayerKeys();
    generator->flowlmLayerKeys = *store->flowlmLayerKeys();
    generator->mimiKeys = *store->mimiDecoderKeysCache();
    generator->mimiState = PocketTtsSynthesizer::loadMimiInitialState(
        store->repoDir(), store->mimiDecoderKeysCache()->stateShapes);
    generator->bosEmb =
        PocketTtsSynthesizer::makeBosEmbeddingArray(generator->constants.bosEmbedding);
    auto stream = PocketTtsSynthesizer::makeFrameStream(std::move(generator));
    int frames = 0;
    while (const auto frame = stream.next()) {
      EXPECT_EQ(frame->samples.size(), 1920u);
      ++frames;
    }
    return frames;
  };
  cache("v2.1/english");
  for (const auto placement : {Placement::gpu, Placement::ane}) {
    const int early = frameCount(placement, 3.0F);
    const int late = frameCount(placement, 10.0F);
    EXPECT_GT(early, 3) << rawValue(placement);
    EXPECT_EQ(late - early, 7) << rawValue(placement);
    EXPECT_LT(late, PocketTtsSynthesizer::generationFrameLimit("Hello world."));
  }
}

}  // namespace
}  // namespace corvane::pocket_tts_model_store_test
