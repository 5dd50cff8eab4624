#include "engine/tts/luxtts/luxtts_manager.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <atomic>
#include <cmath>

#include <fstream>
#include "engine/models/model_registry.h"
#include "engine/tts/luxtts/frontend/luxtts_g2p.h"
#include "engine/tts/luxtts/luxtts_error.h"
#include "engine/tts/luxtts/luxtts_model_store.h"
#include "engine/tts/luxtts/testing/luxtts_test_models.h"
#include "platform/ml/ml_model.h"
#include "platform/net/testing/test_hub.h"
#include "platform/testing/temporary_folder.h"

namespace corvane {
namespace luxtts_manager_test {

using ::testing::HasSubstr;
namespace fs = std::filesystem;

std::shared_ptr<const LuxTtsG2p> generatedBundleG2p(const fs::path& folder) {
  const fs::path candidate = folder / "bundle-candidate";
  fs::create_directories(candidate);
  if (!fs::exists(candidate / "Corvane_Corvane.bundle")) {
    fs::create_directory_symlink(LUXTTS_ENGINE_RESOURCES, candidate / "Corvane_Corvane.bundle");
  }
  const std::vector<fs::path> candidates{candidate};
  return std::make_shared<const LuxTtsG2p>(candidates);
}

class LuxTtsManagerTest : public ::testing::Test {
 protected:
  LuxTtsManagerTest() {
    ModelRegistry::setBaseURL(hub_.baseURL());
    luxtts_test_models::publishTinyRepository(hub_);
  }

  std::unique_ptr<LuxTtsManager> manager(const std::string& variant) {
    return std::make_unique<LuxTtsManager>(folder_ / "Models", variant, std::nullopt,
                                           [this] { return generatedBundleG2p(folder_.path()); });
  }

  fs::path prompt() {
    const fs::path wav = folder_ / "prompt.wav";
    if (!fs::exists(wav) && !luxtts_test_models::speakPrompt(promptText, wav)) return {};
    return wav;
  }

  static constexpr const char* promptText = "The quick brown fox jumps over the lazy dog.";
  platform::net::testing::TestHub hub_;
  platform::testing::TemporaryFolder folder_;
};

// The tiny repository comes from the loopback hub and a text spoken with an espeak-ng prompt
// comes out as 48 kHz audio, on both backend variants, in one pass and in spans.
TEST_F(LuxTtsManagerTest, DownloadsAndSpeaksOnBothVariants) {
  const fs::path wav = prompt();
  if (wav.empty()) GTEST_SKIP() << "espeak-ng missing";
  for (const char* variant : {"gpu", "ane"}) {
    SCOPED_TRACE(variant);
    auto engine = manager(variant);
    std::atomic<int> progressCalls = 0;
    engine->initialize([&progressCalls](const DownloadProgress&) { ++progressCalls; });
    EXPECT_TRUE(engine->isAvailable());
    EXPECT_GT(progressCalls.load(), 0);
    EXPECT_TRUE(fs::exists(folder_ / "Models/luxtts" / variant / "FmDecoder.mlmodelc/model.onnx"));

    const LuxTtsSynthesisResult single =
        engine->synthesize("Hello world.", wav, promptText, 1.0F, 42, 0);
    EXPECT_EQ(single.sampleRate, 48000);
    EXPECT_GT(single.generatedFrames, 1);
    EXPECT_EQ(single.samples.size(), static_cast<std::size_t>((single.generatedFrames - 1) * 512));
    float peak = 0;
    for (const float sample : single.samples) peak = std::max(peak, std::fabs(sample));
    EXPECT_GT(peak, 0.01F);

    const std::string longText =
        "This longer text is spoken in several balanced spans, each one carried by the audio of "
        "the span before it, and joined again with a short crossfade at every seam.";
    const LuxTtsSynthesisResult spans = engine->synthesize(longText, wav, promptText, 1.0F, 7, 1);
    EXPECT_EQ(spans.sampleRate, 48000);
    EXPECT_GT(spans.generatedFrames, 555);
    EXPECT_EQ(spans.featuresLength, spans.promptFrames + spans.generatedFrames);
    EXPECT_FALSE(spans.samples.empty());
    engine->cleanup();
  }
}

TEST_F(LuxTtsManagerTest, LifecycleAndNotInitialized) {
  const fs::path wav = prompt();
  if (wav.empty()) GTEST_SKIP() << "espeak-ng missing";
  int g2pLoads = 0;
  LuxTtsManager engine(folder_ / "Models", "gpu", std::nullopt, [&] {
    ++g2pLoads;
    return generatedBundleG2p(folder_.path());
  });
  EXPECT_FALSE(engine.isAvailable());
  for (const auto& attempt : std::vector<std::function<void()>>{
           [&] { engine.synthesize("Hi there.", wav, promptText, 1.0F, 1, 0); },
           [&] { engine.synthesizePhonemes("hˈaɪ", wav, "ðə", 1.0F, 1, 0, 0); },
           [&] {
             engine.synthesizeTokenIds({9, 10}, wav, {9}, 1.0F, 1, 0, 0);
           }}) {
    try {
      attempt();
      ADD_FAILURE();
    } catch (const LuxTtsError& error) {
      EXPECT_EQ(error.kind(), LuxTtsErrorKind::notInitialized);
    }
  }
  EXPECT_EQ(g2pLoads, 0);

  engine.initialize();
  engine.initialize();
  EXPECT_TRUE(engine.isAvailable());
  const LuxTtsSynthesisResult phonemes =
      engine.synthesizePhonemes("hˈɛloʊ wˈɜːld.", wav, "ðə kwˈɪk bɹˈaʊn fˈɑːks", 1.0F, 3, 0, 2);
  EXPECT_EQ(phonemes.sampleRate, 48000);
  const auto converter = engine.englishG2p();
  EXPECT_EQ(engine.englishG2p(), converter);
  engine.cleanup();
  EXPECT_FALSE(engine.isAvailable());
  EXPECT_THROW(engine.synthesize("Hi there.", wav, promptText, 1.0F, 1, 0), LuxTtsError);
  EXPECT_EQ(engine.englishG2p(), converter);
  EXPECT_EQ(g2pLoads, 1);
  engine.initialize();
  EXPECT_TRUE(engine.isAvailable());

  try {
    engine.synthesize("Hi there.", folder_ / "missing.wav", promptText, 1.0F, 1, 0);
    ADD_FAILURE();
  } catch (const LuxTtsError& error) {
    EXPECT_EQ(error.kind(), LuxTtsErrorKind::invalidPromptAudio);
    EXPECT_THAT(error.what(),
                HasSubstr("cannot load " + (folder_ / "missing.wav").string() + ": "));
  }
}

TEST(LuxTtsManagerSpreadTest, EvenPauseSpread) {
  EXPECT_TRUE(LuxTtsManager::evenPauseSpread(0).empty());
  EXPECT_TRUE(LuxTtsManager::evenPauseSpread(-2).empty());
  EXPECT_EQ(LuxTtsManager::evenPauseSpread(1), std::vector<double>{0.5});
  EXPECT_EQ(LuxTtsManager::evenPauseSpread(4), (std::vector<double>{0.125, 0.375, 0.625, 0.875}));
}

// A folder left by an interrupted download names every model but holds a partial one; it used to
// count as complete forever. The store now fetches what is missing.
TEST_F(LuxTtsManagerTest, AnIncompleteFolderIsDownloadedAgain) {
  const fs::path repo = luxtts_test_models::copyTinyRepository(folder_ / "Models");
  fs::remove(repo / "vocoder/Vocoder555.mlmodelc/model.onnx");
  std::ofstream(repo / "vocoder/Vocoder555.mlmodelc/model.onnx.partial") << "half";
  hub_.clearRequests();
  LuxTtsResourceDownloader::ensureModels(folder_ / "Models", "gpu", {});
  EXPECT_TRUE(fs::exists(repo / "vocoder/Vocoder555.mlmodelc/model.onnx"));
  EXPECT_FALSE(hub_.requests().empty());

  hub_.clearRequests();
  EXPECT_EQ(LuxTtsResourceDownloader::ensureModels(folder_ / "Models", "gpu", {}), repo);
  EXPECT_TRUE(hub_.requests().empty());
}

TEST_F(LuxTtsManagerTest, StoreLoadsAndFails) {
  const fs::path repo = luxtts_test_models::copyTinyRepository(folder_ / "Models");
  LuxTtsModelStore store(folder_ / "Models", "ane", std::nullopt);
  EXPECT_THROW(store.vocoder(282), LuxTtsError);
  store.loadIfNeeded({});
  EXPECT_EQ(store.textEncoder()->configuration().computeUnits,
            platform::ml::MLComputeUnits::cpuAndNeuralEngine);
  EXPECT_EQ(store.vocoder(400)->configuration().computeUnits,
            platform::ml::MLComputeUnits::cpuAndGPU);
  EXPECT_NE(store.vocoder(555), store.vocoder(400));
  store.unload();
  EXPECT_THROW(store.textEncoder(), LuxTtsError);
  EXPECT_NO_THROW(store.vocoder(282));

  // A missing config.json alone sends the store to the hub; a hub without the repository fails
  // the download.
  fs::remove(repo / "config.json");
  platform::net::testing::TestHub emptyHub;
  ModelRegistry::setBaseURL(emptyHub.baseURL());
  LuxTtsModelStore failing(folder_ / "Models", "gpu", std::nullopt);
  try {
    failing.loadIfNeeded({});
    ADD_FAILURE();
  } catch (const LuxTtsError& error) {
    EXPECT_EQ(error.kind(), LuxTtsErrorKind::downloadFailed);
  }
  ModelRegistry::setBaseURL(hub_.baseURL());

  fs::remove_all(repo);
  luxtts_test_models::copyTinyRepository(folder_ / "Models");
  std::ofstream(repo / "gpu/FmDecoder.mlmodelc/model.onnx") << "not a model";
  LuxTtsModelStore corrupt(folder_ / "Models", "gpu", std::nullopt);
  try {
    corrupt.loadIfNeeded({});
    ADD_FAILURE();
  } catch (const LuxTtsError& error) {
    EXPECT_EQ(error.kind(), LuxTtsErrorKind::corruptedModel);
    EXPECT_THAT(error.what(), HasSubstr("LuxTTS model gpu/FmDecoder.mlmodelc failed to load: "));
  }
  EXPECT_NO_THROW(corrupt.textEncoder());
}

}  // namespace luxtts_manager_test
}  // namespace corvane
