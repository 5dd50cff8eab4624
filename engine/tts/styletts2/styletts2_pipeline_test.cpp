#include <gtest/gtest.h>

#include <stdlib.h>

#include <fstream>
#include <limits>

#include "engine/foundation/testing/audio_files.h"
#include "engine/models/hub_request.h"
#include "engine/models/model_names.h"
#include "engine/models/testing/download_fixture.h"
#include "engine/models/testing/hub_test_support.h"
#include "engine/tts/styletts2/styletts2_error.h"
#include "engine/tts/styletts2/styletts2_manager.h"
#include "engine/tts/styletts2/styletts2_model_store.h"
#include "engine/tts/styletts2/styletts2_noise_source.h"
#include "engine/tts/styletts2/styletts2_resource_downloader.h"
#include "engine/tts/styletts2/styletts2_synthesizer.h"
#include "engine/tts/styletts2/testing/styletts2_scripted_models.h"

namespace corvane {
namespace styletts2_pipeline_test {

namespace fs = std::filesystem;
using platform::ml::MLComputeUnits;
using testing::StyleTTS2ScriptedModels;

constexpr const char* kStyleRepo = "CorvaneLabs/StyleTTS-2-coreml";
constexpr const char* kSubPath = "iteration_3/compiled/";

std::vector<std::int32_t> tokens(std::size_t count) {
  std::vector<std::int32_t> ids(count);
  for (std::size_t i = 0; i < count; ++i) ids[i] = static_cast<std::int32_t>(i % 170 + 1);
  return ids;
}

const std::vector<float> kMel(80 * 10, 0.5F);

class StyleTTS2PipelineTest : public testing::DownloadFixture {
 protected:
  StyleTTS2ScriptedModels& prepare(int bertOutputs = 2) {
    models_ = std::make_unique<StyleTTS2ScriptedModels>(models(), bertOutputs);
    return *models_;
  }

  std::shared_ptr<StyleTTS2ModelStore> loadedStore(MLComputeUnits units = MLComputeUnits::all) {
    auto store = std::make_shared<StyleTTS2ModelStore>(models(), units);
    store->loadIfNeeded();
    return store;
  }

  StyleTTS2ErrorKind failureOf(const StyleTTS2Synthesizer& synthesizer,
                               std::span<const std::int32_t> ids, std::span<const float> mel = kMel,
                               std::int64_t frames = 10) {
    try {
      synthesizer.synthesize(ids, mel, frames, 1, 0.3F, 0.7F);
    } catch (const StyleTTS2Error& error) {
      lastMessage_ = error.what();
      return error.kind();
    }
    ADD_FAILURE() << "no error";
    return StyleTTS2ErrorKind::notInitialized;
  }

  // The bucket files on the hub, below the repository's sub-path.
  void publishBucket(int bucket) {
    for (const std::string& file : ModelNames::StyleTTS2::bucketModels(bucket)) {
      addCompiledModel(kStyleRepo, "main", kSubPath + file);
    }
  }

  std::unique_ptr<StyleTTS2ScriptedModels> models_;
  std::string lastMessage_;
};

TEST_F(StyleTTS2PipelineTest, AChunkRunsTheEightModelsAndLosesItsTail) {
  auto& scripted = prepare();
  const StyleTTS2Synthesizer synthesizer(loadedStore());
  const std::vector<float> audio = synthesizer.synthesize(tokens(20), kMel, 10, 5, 0.3F, 0.7F);
  // 20 tokens of 2 frames: F = 40, 600 samples a frame, less the 50-sample tail.
  EXPECT_EQ(audio.size(), 40u * 600u - 50u);
  const auto record = scripted.record();
  EXPECT_EQ(record.predictions, 8);
  EXPECT_EQ(record.bertTokenLengths, (std::vector<std::int64_t>{57}));
  EXPECT_EQ(record.f0EnShape, (std::vector<std::int64_t>{1, 3, 40}));
  // The seed's first 256 draws feed "noise_init", the next 1024 "noises_aux".
  StyleTTS2NoiseSource noise(5);
  EXPECT_EQ(record.noiseInit, noise.gaussians(256));
  EXPECT_EQ(record.noisesAux, noise.gaussians(1024));
  // The acoustic style: 0.3 of the predicted (the noise) and 0.7 of the reference (0.5).
  EXPECT_FLOAT_EQ(record.decoderRef[0], 0.3F * record.noiseInit[0] + 0.7F * 0.5F);
}

TEST_F(StyleTTS2PipelineTest, LongerInputsUseTheBucketThatHoldsThem) {
  auto& scripted = prepare();
  const auto store = loadedStore();
  const StyleTTS2Synthesizer synthesizer(store);
  struct BucketCase {
    std::size_t count;
    std::int64_t length;
  };
  for (const BucketCase& c : {BucketCase{57, 57}, {58, 64}, {64, 64}, {200, 256}}) {
    synthesizer.synthesize(tokens(c.count), kMel, 10, 1, 0.3F, 0.7F);
    EXPECT_EQ(scripted.record().bertTokenLengths.back(), c.length) << c.count;
  }
  // 64 tokens fill their bucket: no pad, every position attended.
  synthesizer.synthesize(tokens(64), kMel, 10, 1, 0.3F, 0.7F);
  EXPECT_EQ(scripted.record().bertAttention, std::vector<std::int32_t>(64, 1));
  EXPECT_EQ(failureOf(synthesizer, tokens(257)), StyleTTS2ErrorKind::noBucketAvailable);
  EXPECT_EQ(lastMessage_, "No StyleTTS2 token-axis bucket fits 257 tokens (max bucket = 256).");
  // Each bucket model loaded once, with every unit allowed.
  EXPECT_EQ(scripted.loadsOf("bert_fp16_t64.mlmodelc"),
            (std::vector<MLComputeUnits>{MLComputeUnits::all}));
}

TEST_F(StyleTTS2PipelineTest, TheTailTrimLeavesNothingOfFiftySamples) {
  auto& scripted = prepare();
  const StyleTTS2Synthesizer synthesizer(loadedStore());
  scripted.setAudioSamples(50);
  EXPECT_TRUE(synthesizer.synthesize(tokens(3), kMel, 10, 1, 0.3F, 0.7F).empty());
  scripted.setAudioSamples(51);
  EXPECT_EQ(synthesizer.synthesize(tokens(3), kMel, 10, 1, 0.3F, 0.7F).size(), 1u);
}

TEST_F(StyleTTS2PipelineTest, ModelOutputsOfTheWrongFormAreNamed) {
  {
    prepare(3);
    const StyleTTS2Synthesizer synthesizer(loadedStore());
    EXPECT_EQ(failureOf(synthesizer, tokens(5)), StyleTTS2ErrorKind::inferenceFailed);
    EXPECT_EQ(lastMessage_, "StyleTTS2 bert inference failed: expected 2 outputs, got 3");
  }
  models_.reset();
  auto& scripted = prepare();
  const StyleTTS2Synthesizer synthesizer(loadedStore());
  scripted.setDEnLength(64);
  EXPECT_EQ(failureOf(synthesizer, tokens(5)), StyleTTS2ErrorKind::invalidTensorShape);
  EXPECT_EQ(lastMessage_,
            "StyleTTS2 bert.d_en tensor shape mismatch: expected [1, C, 57], got [1, 6, 64]");
}

// Sizes no model answer can fill would be read past their ends: they are refused first.
TEST_F(StyleTTS2PipelineTest, InputsThatDoNotFitAreRefusedBeforeAnyModelRuns) {
  auto& scripted = prepare();
  const StyleTTS2Synthesizer synthesizer(loadedStore());
  const std::vector<float> shortMel(80 * 10 - 1, 0.5F);
  EXPECT_EQ(failureOf(synthesizer, {}), StyleTTS2ErrorKind::invalidTensorShape);
  EXPECT_EQ(failureOf(synthesizer, tokens(3), shortMel, 10),
            StyleTTS2ErrorKind::invalidTensorShape);
  EXPECT_EQ(failureOf(synthesizer, tokens(3), {}, 0), StyleTTS2ErrorKind::invalidTensorShape);
  EXPECT_EQ(scripted.record().predictions, 0);
  scripted.setNaNLogits(true);
  EXPECT_EQ(failureOf(synthesizer, tokens(3)), StyleTTS2ErrorKind::inferenceFailed);
  EXPECT_TRUE(lastMessage_.starts_with("StyleTTS2 duration_logits inference failed"));
}

TEST_F(StyleTTS2PipelineTest, TheStoreGivesEachModelItsUnitsUnlessTheCpuIsAsked) {
  auto& scripted = prepare();
  loadedStore(MLComputeUnits::cpuAndGPU);
  EXPECT_EQ(scripted.loadsOf("decoder_pre_fp16.mlmodelc"),
            (std::vector<MLComputeUnits>{MLComputeUnits::cpuAndNeuralEngine}));
  EXPECT_EQ(scripted.loadsOf("ref_encoder_fp16.mlmodelc"),
            (std::vector<MLComputeUnits>{MLComputeUnits::cpuAndGPU}));
  const auto cpu = loadedStore(MLComputeUnits::cpuOnly);
  EXPECT_EQ(scripted.loadsOf("decoder_pre_fp16.mlmodelc").back(), MLComputeUnits::cpuOnly);
  cpu->bertModel(100);
  EXPECT_EQ(scripted.loadsOf("bert_fp16_t128.mlmodelc"),
            (std::vector<MLComputeUnits>{MLComputeUnits::cpuOnly}));
  cpu->unload();
  EXPECT_THROW(cpu->model(StyleTTS2ModelStore::Role::textEncoder), StyleTTS2Error);
  EXPECT_NO_THROW(StyleTTS2ModelStore::validateTokenCount(256));
  EXPECT_THROW(StyleTTS2ModelStore::validateTokenCount(257), StyleTTS2Error);
  StyleTTS2ModelStore fresh(models(), MLComputeUnits::all);
  EXPECT_THROW(fresh.bertModel(100), StyleTTS2Error);
}

TEST_F(StyleTTS2PipelineTest, OfflineAModelMissingFromTheFolderIsADownloadFailure) {
  auto& scripted = prepare();
  StyleTTS2ModelStore store(models(), MLComputeUnits::all);
  DownloadUtils::setOfflineMode(true);
  fs::remove_all(scripted.folder() / "decoder_upsample_fp16.mlmodelc");
  try {
    store.loadIfNeeded();
    FAIL() << "loaded";
  } catch (const StyleTTS2Error& error) {
    EXPECT_EQ(error.kind(), StyleTTS2ErrorKind::downloadFailed);
  }
}

TEST_F(StyleTTS2PipelineTest, ABucketIsFetchedWhenOneOfItsFilesIsMissing) {
  auto& scripted = prepare();
  publishBucket(128);
  fs::remove_all(scripted.folder() / "fused_diffusion_sampler_fp16_t128.mlmodelc");
  hub_.clearRequests();
  StyleTTS2ResourceDownloader::ensureBucket(128, scripted.folder());
  EXPECT_TRUE(logged("Fetching StyleTTS2 bucket T=128 (1 bundles)"));
  EXPECT_TRUE(fs::exists(scripted.folder() / "fused_diffusion_sampler_fp16_t128.mlmodelc" /
                         "coremldata.bin"));
  try {
    StyleTTS2ResourceDownloader::ensureBucket(100, scripted.folder());
    FAIL() << "100 had a bucket";
  } catch (const StyleTTS2Error& error) {
    EXPECT_EQ(error.kind(), StyleTTS2ErrorKind::noBucketAvailable);
  }
  fs::remove_all(scripted.folder() / "bert_fp16_t64.mlmodelc");
  try {
    StyleTTS2ResourceDownloader::ensureBucket(64, scripted.folder());
    FAIL() << "an absent bucket arrived";
  } catch (const StyleTTS2Error& error) {
    EXPECT_TRUE(
        std::string(error.what()).starts_with("StyleTTS2 download failed: bucket T=64 \u2014 "))
        << error.what();
  }
}

TEST_F(StyleTTS2PipelineTest, DefaultModelsAreFetchedUnlessCompleteAndFoundOtherwise) {
  auto& scripted = prepare();
  EXPECT_EQ(StyleTTS2ResourceDownloader::ensureModels(models()), scripted.folder());
  EXPECT_TRUE(logged("StyleTTS2 default models found in cache at " + scripted.folder().string()));
  EXPECT_TRUE(hub_.requests().empty());
  // A model an interrupted download left without its description is fetched again.
  for (const std::string& file : ModelNames::StyleTTS2::requiredModels()) {
    addCompiledModel(kStyleRepo, "main", kSubPath + file);
  }
  fs::remove(scripted.folder() / "bert_fp16.mlmodelc" / "coremldata.bin");
  StyleTTS2ResourceDownloader::ensureModels(models());
  EXPECT_TRUE(fs::exists(scripted.folder() / "bert_fp16.mlmodelc" / "coremldata.bin"));
  EXPECT_GT(fileRequests(), 0u);
}

TEST_F(StyleTTS2PipelineTest, TheSharedEnglishAssetsComeFromTheKokoroRepository) {
  const platform::testing::TemporaryFolder cache;
  ASSERT_EQ(setenv("XDG_CACHE_HOME", cache.path().c_str(), 1), 0);
  constexpr const char* kKokoroRepo = "CorvaneLabs/kokoro-82m-coreml";
  addCompiledModel(kKokoroRepo, "main", "G2PEncoder.mlmodelc");
  addCompiledModel(kKokoroRepo, "main", "G2PDecoder.mlmodelc");
  hub_.addFile(kKokoroRepo, "main", "g2p_vocab.json", "{}");
  StyleTTS2ResourceDownloader::ensureG2PAssets(models());
  EXPECT_TRUE(fs::exists(models() / "kokoro" / "G2PDecoder.mlmodelc" / "coremldata.bin"));
  EXPECT_TRUE(fs::exists(models() / "kokoro" / "g2p_vocab.json"));

  // The lexicon always lives in the default models folder.
  const fs::path defaultKokoro = cache.path() / "corvane" / "Models" / "kokoro";
  hub_.enqueue(
      platform::net::testing::TestHub::resolveTarget(kKokoroRepo, "main", "us_lexicon_cache.json"),
      platform::net::testing::TestHub::status(500));
  try {
    StyleTTS2ResourceDownloader::ensureLexiconCache();
    FAIL() << "a failed download passed";
  } catch (const StyleTTS2Error& error) {
    EXPECT_TRUE(
        std::string(error.what()).starts_with("StyleTTS2 download failed: us_lexicon_cache.json: "))
        << error.what();
  }
  EXPECT_FALSE(fs::exists(defaultKokoro / "us_lexicon_cache.json"));
  hub_.addFile(kKokoroRepo, "main", "us_lexicon_cache.json", "{\"lower\":{}}");
  EXPECT_EQ(StyleTTS2ResourceDownloader::ensureLexiconCache(), defaultKokoro);
  EXPECT_TRUE(fs::exists(defaultKokoro / "us_lexicon_cache.json"));
  unsetenv("XDG_CACHE_HOME");
}

// A lexicon an earlier build kept unchecked (an error page, a cut or corrupted body) is
// fetched again; a good copy stays without a request.
TEST_F(StyleTTS2PipelineTest, ABadCachedLexiconIsRepaired) {
  const platform::testing::TemporaryFolder cache;
  ASSERT_EQ(setenv("XDG_CACHE_HOME", cache.path().c_str(), 1), 0);
  const std::string lexicon = "{\"lower\":{\"hello\":\"h\"}}";
  hub_.addFile("CorvaneLabs/kokoro-82m-coreml", "main", "us_lexicon_cache.json", lexicon);
  const fs::path file = cache.path() / "corvane" / "Models" / "kokoro" / "us_lexicon_cache.json";
  for (const char* cached :
       {"<!DOCTYPE html><html>busy</html>", "", "{\"lower\":{\"hel", "\x01 not json"}) {
    SCOPED_TRACE(cached);
    testing::writeFile(file, cached);
    StyleTTS2ResourceDownloader::ensureLexiconCache();
    EXPECT_EQ(testing::readFile(file), lexicon);
  }
  hub_.clearRequests();
  StyleTTS2ResourceDownloader::ensureLexiconCache();
  EXPECT_TRUE(hub_.requests().empty());
  unsetenv("XDG_CACHE_HOME");
}

// A manager on the scripted models, with the G2P assets in its folder, a lexicon cache under a
// temporary XDG cache and a G2P that spells every word as its letters.
class StyleTTS2ManagerTest : public StyleTTS2PipelineTest {
 protected:
  void SetUp() override {
    StyleTTS2PipelineTest::SetUp();
    ASSERT_EQ(setenv("XDG_CACHE_HOME", cache_.path().c_str(), 1), 0);
    prepare();
    constexpr const char* kKokoroRepo = "CorvaneLabs/kokoro-82m-coreml";
    addCompiledModel(kKokoroRepo, "main", "G2PEncoder.mlmodelc");
    addCompiledModel(kKokoroRepo, "main", "G2PDecoder.mlmodelc");
    hub_.addFile(kKokoroRepo, "main", "g2p_vocab.json", "{}");
    fs::create_directories(lexiconFile().parent_path());
    testing::writeWav(reference_, 24000, 1, 24000, [](std::uint32_t c, std::uint32_t i) {
      return testing::testSignal(c, i, 24000);
    });
  }
  void TearDown() override {
    unsetenv("XDG_CACHE_HOME");
    StyleTTS2PipelineTest::TearDown();
  }

  fs::path lexiconFile() const {
    return cache_.path() / "corvane" / "Models" / "kokoro" / "us_lexicon_cache.json";
  }
  void writeLexicon(const std::string& json) const { std::ofstream(lexiconFile()) << json; }

  StyleTTS2Manager manager() {
    return StyleTTS2Manager(models(), MLComputeUnits::all, [](std::string_view word) {
      std::vector<std::string> letters;
      for (const char c : word) letters.emplace_back(1, c);
      return std::optional(letters);
    });
  }

  platform::testing::TemporaryFolder cache_;
  fs::path reference_ = cache_.path() / "reference.wav";
};

TEST_F(StyleTTS2ManagerTest, NothingSpeaksBeforeInitialize) {
  StyleTTS2Manager subject = manager();
  EXPECT_FALSE(subject.isAvailable());
  const auto kindOf = [](const auto& call) {
    try {
      call();
    } catch (const StyleTTS2Error& error) {
      return error.kind();
    }
    return StyleTTS2ErrorKind::inferenceFailed;
  };
  EXPECT_EQ(kindOf([&] { subject.synthesize("hello", reference_); }),
            StyleTTS2ErrorKind::notInitialized);
  EXPECT_EQ(kindOf([&] { subject.synthesizeIpa("həlˈoʊ", reference_); }),
            StyleTTS2ErrorKind::notInitialized);
  EXPECT_EQ(kindOf([&] { subject.referenceMel(reference_); }), StyleTTS2ErrorKind::notInitialized);
}

TEST_F(StyleTTS2ManagerTest, TextIsSpokenInPiecesTheLargestBucketHolds) {
  writeLexicon(R"({"lower": {"hello": ["h", "ə", "l", "ˈ", "O"]}, "caseSensitive": {}})");
  StyleTTS2Manager subject = manager();
  subject.initialize();
  EXPECT_TRUE(subject.isAvailable());
  // "hello" from the lexicon: the pad and six symbols, two frames each.
  EXPECT_EQ(subject.synthesize("hello", reference_).size(), 14u * 600u - 50u);
  // Far more than one bucket holds is cut into pieces, each spoken on its own.
  std::string longText;
  for (int i = 0; i < 120; ++i) longText += "hello. ";
  const auto before = models_->record().predictions;
  EXPECT_GT(subject.synthesize(longText, reference_).size(), 0u);
  EXPECT_GT(models_->record().predictions - before, 8);
}

TEST_F(StyleTTS2ManagerTest, AReadyReferenceMelSpeaksLikeTheRecording) {
  writeLexicon(R"({"lower": {"hello": ["h"]}, "caseSensitive": {}})");
  StyleTTS2Manager subject = manager();
  subject.initialize();
  const std::vector<std::int32_t> ids = tokens(12);
  const StyleTTS2Manager::ReferenceMel mel = subject.referenceMel(reference_);
  EXPECT_EQ(mel.mel.size(), static_cast<std::size_t>(80 * mel.frames));
  EXPECT_EQ(subject.synthesizeTokenIds(ids, mel, 3),
            subject.synthesizeTokenIds(ids, reference_, 3));
}

// An unusable lexicon the hub cannot replace (it has none) still leaves the engine speaking.
TEST_F(StyleTTS2ManagerTest, AnUnreadableLexiconLeavesEveryWordToTheG2PModel) {
  writeLexicon("not json");
  StyleTTS2Manager subject = manager();
  subject.initialize();
  // The scripted G2P spells "hello" as its five letters: the pad and five ids.
  EXPECT_EQ(subject.synthesize("hello", reference_).size(), 12u * 600u - 50u);
  EXPECT_THROW(subject.synthesize("hello", cache_.path() / "missing.wav"), StyleTTS2Error);
}

}  // namespace styletts2_pipeline_test
}  // namespace corvane
