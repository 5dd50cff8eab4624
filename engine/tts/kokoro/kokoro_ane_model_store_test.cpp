#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <future>
#include <memory>
#include <string>
#include <vector>

#include "engine/models/testing/download_fixture.h"
#include "engine/tts/frontend/french_g2p.h"
#include "engine/tts/frontend/kokoro_ane_lexicon.h"
#include "engine/tts/frontend/kokoro_ane_vocab.h"
#include "engine/tts/kokoro/kokoro_ane_compute_units.h"
#include "engine/tts/kokoro/kokoro_ane_constants.h"
#include "engine/tts/kokoro/kokoro_ane_error.h"
#include "engine/tts/kokoro/kokoro_ane_model_store.h"
#include "engine/tts/kokoro/kokoro_ane_resource_downloader.h"
#include "platform/error/error.h"
#include "platform/ml/ml_model.h"
#include "platform/ml/testing/scripted_model.h"
#include "platform/net/testing/test_hub.h"
#include "platform/testing/event_wait.h"

namespace corvane::kokoro_ane_model_store_test {
namespace {

namespace fs = std::filesystem;
using platform::ml::MLComputeUnits;
using platform::ml::MLModel;
using platform::ml::MLModelConfiguration;
using platform::ml::testing::ScriptedModel;

void writeText(const fs::path& file, const std::string& text) {
  fs::create_directories(file.parent_path());
  std::ofstream(file, std::ios::binary) << text;
}

// Lets a test hold one model load until it says go, to act while a load is in progress.
class HeldLoad {
 public:
  KokoroAneModelStore::StageModelLoader loader() {
    return [this](const fs::path& bundle, const MLModelConfiguration& configuration) {
      if (calls_.fetch_add(1) == holdCall_) {
        entered_.set_value();
        release_.get_future().wait();
      }
      return MLModel::load(bundle, configuration);
    };
  }
  void holdCall(int call) { holdCall_ = call; }
  void waitUntilHeld() { entered_.get_future().wait(); }
  void release() { release_.set_value(); }
  int calls() const { return calls_.load(); }

 private:
  int holdCall_ = -1;
  std::atomic<int> calls_{0};
  std::promise<void> entered_;
  std::promise<void> release_;
};

class KokoroModelStoreTest : public testing::DownloadFixture {
 protected:
  void SetUp() override {
    DownloadFixture::SetUp();
    for (const KokoroAneStage stage : KokoroAneStages::allCases()) {
      const fs::path bundle = folder() / std::string(KokoroAneStages::modelFileName(stage));
      writeText(bundle / "coremldata.bin", "{}");
      writeText(bundle / "model.onnx", "onnx");
      scripts_.push_back(std::make_unique<ScriptedModel>(
          bundle, platform::ml::MLModelDescription{},
          [](const auto&, auto*) { return platform::ml::testing::ScriptedOutputs{}; }));
    }
    writeText(folder() / "vocab.json", "{\"a\": 1, \"b\": 2}");
    writeText(folder() / "af_heart.bin",
              std::string(KokoroAneResourceDownloader::voicePackByteCount, '\0'));
  }

  fs::path folder() const { return models() / "kokoro-82m-coreml/ANE"; }
  std::unique_ptr<KokoroAneModelStore> makeStore(
      KokoroAneModelStore::StageModelLoader loader = {}) {
    return std::make_unique<KokoroAneModelStore>(models(), KokoroAneComputeUnits::aneTailGpu(),
                                                 KokoroAneVariant::english, std::move(loader));
  }
  const ScriptedModel& script(KokoroAneStage stage) const {
    return *scripts_[static_cast<std::size_t>(stage)];
  }

  std::vector<std::unique_ptr<ScriptedModel>> scripts_;
};

TEST_F(KokoroModelStoreTest, ALoadCommitsTheSevenModelsTheVocabularyAndTheDefaultVoice) {
  auto store = makeStore();
  store->loadIfNeeded();
  EXPECT_TRUE(store->isLoaded());
  EXPECT_EQ(store->vocabulary()->map().size(), 2U);
  EXPECT_EQ(store->repoDirectory(), folder());
  EXPECT_TRUE(logged("Loaded voice pack 'af_heart'"));
  EXPECT_TRUE(logged("Loaded vocab (2 entries)"));
  for (const KokoroAneStage stage : KokoroAneStages::allCases()) {
    EXPECT_EQ(store->stageModels()(stage), store->model(stage));
  }
  const auto noise = script(KokoroAneStage::noise).loads();
  ASSERT_EQ(noise.size(), 1U);
  EXPECT_EQ(noise[0].computeUnits, MLComputeUnits::cpuAndGPU);
  EXPECT_TRUE(noise[0].allowLowPrecisionAccumulationOnGPU);
  EXPECT_EQ(script(KokoroAneStage::albert).loads()[0].computeUnits,
            MLComputeUnits::cpuAndNeuralEngine);

  // Loaded means loaded: neither the disk nor the pack file is read again.
  fs::remove_all(folder());
  store->loadIfNeeded();
  EXPECT_NE(store->voicePack("af_heart"), nullptr);
  EXPECT_EQ(script(KokoroAneStage::tail).loads().size(), 1U);
}

TEST_F(KokoroModelStoreTest, ABundleTheRuntimeRefusesCommitsNothing) {
  // Without its script the bundle is our placeholder bytes, which no runtime accepts.
  scripts_[static_cast<std::size_t>(KokoroAneStage::noise)].reset();
  auto store = makeStore();
  EXPECT_THROW(store->loadIfNeeded(), std::exception);
  EXPECT_EQ(script(KokoroAneStage::prosody).loads().size(), 1U);
  EXPECT_TRUE(script(KokoroAneStage::vocoder).loads().empty());
  EXPECT_FALSE(store->isLoaded());
  EXPECT_FALSE(store->repoDirectory());
  EXPECT_THROW(store->model(KokoroAneStage::albert), KokoroAneError);
  EXPECT_EQ(store->stageModels()(KokoroAneStage::albert), nullptr);
}

TEST_F(KokoroModelStoreTest, AnEmptyStoreNamesWhatIsNotLoaded) {
  auto store = makeStore();
  const struct {
    const char* name;
    std::function<void()> ask;
  } asks[] = {
      {"KokoroTail_v2.mlmodelc", [&] { store->model(KokoroAneStage::tail); }},
      {"vocab.json", [&] { store->vocabulary(); }},
      {"voice pack (repo not initialized)", [&] { store->voicePack("af_heart"); }},
  };
  for (const auto& entry : asks) {
    try {
      entry.ask();
      ADD_FAILURE() << entry.name;
    } catch (const KokoroAneError& error) {
      EXPECT_EQ(error.kind(), KokoroAneErrorKind::modelNotLoaded);
      EXPECT_NE(std::string(error.what()).find(entry.name), std::string::npos) << error.what();
    }
  }
}

TEST_F(KokoroModelStoreTest, ConcurrentCallersShareOneLoad) {
  HeldLoad held;
  held.holdCall(0);
  auto store = makeStore(held.loader());
  auto first = std::async(std::launch::async, [&] { store->loadIfNeeded(); });
  held.waitUntilHeld();
  auto second = std::async(std::launch::async, [&] { store->loadIfNeeded(); });
  held.release();
  first.get();
  second.get();
  EXPECT_EQ(held.calls(), 7);
  EXPECT_TRUE(store->isLoaded());
}

TEST_F(KokoroModelStoreTest, UnloadStopsTheRunningLoadAndTheNextLoadStartsAfresh) {
  HeldLoad held;
  held.holdCall(2);
  auto store = makeStore(held.loader());
  auto stale = std::async(std::launch::async, [&] { store->loadIfNeeded(); });
  held.waitUntilHeld();
  store->unload();

  auto fresh = std::async(std::launch::async, [&] { store->loadIfNeeded(); });
  // A fresh load needs nothing from the held one; a load that only waited for the cancelled
  // one would fail once that one is let go.
  EXPECT_TRUE(platform::testing::awaitFuture(fresh, "the fresh load while the stale one is held"));
  held.release();
  EXPECT_NO_THROW(fresh.get());
  EXPECT_THROW(stale.get(), platform::CancellationError);
  EXPECT_TRUE(store->isLoaded());
  EXPECT_EQ(script(KokoroAneStage::albert).loads().size(), 2U);
}

TEST_F(KokoroModelStoreTest, AStopRequestEndsTheLoadWithoutACommit) {
  std::stop_source stop;
  auto store = makeStore([&](const fs::path& bundle, const MLModelConfiguration& configuration) {
    stop.request_stop();
    return MLModel::load(bundle, configuration);
  });
  EXPECT_THROW(store->loadIfNeeded(stop.get_token()), platform::CancellationError);
  EXPECT_FALSE(store->isLoaded());
  EXPECT_FALSE(store->repoDirectory());
}

class KokoroLexiconLoadingTest : public testing::DownloadFixture {
 protected:
  std::unique_ptr<KokoroAneModelStore> makeStore(KokoroAneVariant variant) {
    return std::make_unique<KokoroAneModelStore>(models(), KokoroAneComputeUnits::aneTailGpu(),
                                                 variant, KokoroAneModelStore::StageModelLoader{},
                                                 &clock_);
  }
  std::size_t lexiconRequests(const std::string& name) const {
    return hub_
        .requestsFor(platform::net::testing::TestHub::resolveTarget(
            std::string(KokoroAneConstants::repoId), "main", name))
        .size();
  }
  fs::path cached(const std::string& name) const { return models() / "kokoro" / name; }
};

TEST_F(KokoroLexiconLoadingTest, TheFrenchFrontEndIsBuiltOnceOnAFrenchStoreOnly) {
  hub_.addFile(std::string(KokoroAneConstants::repoId), "main", "fr_lexicon_cache.json",
               R"({"lower":{"paris":["p","a","ʁ","i"],"chat":["ʃ","a"]}})");
  try {
    makeStore(KokoroAneVariant::english)->loadFrenchG2P();
    FAIL() << "expected inputProcessingFailed";
  } catch (const KokoroAneError& error) {
    EXPECT_EQ(error.kind(), KokoroAneErrorKind::inputProcessingFailed);
    EXPECT_NE(std::string(error.what()).find("French G2P requested on a non-french store"),
              std::string::npos);
  }
  auto store = makeStore(KokoroAneVariant::french);
  const auto french = store->loadFrenchG2P();
  EXPECT_TRUE(logged("Loaded French G2P (2 lexicon entries)"));
  EXPECT_EQ(store->loadFrenchG2P(), french);
  EXPECT_EQ(lexiconRequests("fr_lexicon_cache.json"), 1U);
  EXPECT_NE(french->phonemize("chat").find("ʃ"), std::string::npos);
}

// A cached lexicon that cannot be read would otherwise fail every later load: a present file is
// never fetched again.
TEST_F(KokoroLexiconLoadingTest, AnUnreadableCachedLexiconIsRemovedAndFetchedAgain) {
  const struct {
    KokoroAneVariant variant;
    const char* file;
  } cases[] = {
      {KokoroAneVariant::french, "fr_lexicon_cache.json"},
      {KokoroAneVariant::spanish, "es_lexicon_cache.json"},
  };
  for (const auto& entry : cases) {
    SCOPED_TRACE(entry.file);
    fs::create_directories(cached(entry.file).parent_path());
    std::ofstream(cached(entry.file)) << "{\"lower\": [truncated";
    hub_.addFile(std::string(KokoroAneConstants::repoId), "main", entry.file,
                 R"({"lower":{"casa":["k","a","s","a"]}})");
    auto store = makeStore(entry.variant);
    if (entry.variant == KokoroAneVariant::french) {
      EXPECT_THROW(store->loadFrenchG2P(), KokoroAneError);
      EXPECT_FALSE(fs::exists(cached(entry.file)));
      EXPECT_NE(store->loadFrenchG2P(), nullptr);
    } else {
      EXPECT_TRUE(store->loadSpanishLexicon()->lower.empty());
      EXPECT_FALSE(fs::exists(cached(entry.file)));
      clock_.advance(std::chrono::seconds(301));
      EXPECT_EQ(store->loadSpanishLexicon()->lower.size(), 1U);
    }
    EXPECT_EQ(lexiconRequests(entry.file), 1U);
  }
}

TEST_F(KokoroLexiconLoadingTest, AnUnavailableSpanishLexiconIsRetriedAfterFiveMinutes) {
  auto store = makeStore(KokoroAneVariant::mandarin);
  EXPECT_TRUE(store->loadSpanishLexicon()->lower.empty());
  bool warned = false;
  for (const auto& line : messages()) {
    warned |= line.starts_with("Spanish lexicon unavailable (") &&
              line.ends_with("); using spelling rules only");
  }
  EXPECT_TRUE(warned);
  clock_.advance(std::chrono::seconds(299));
  EXPECT_TRUE(store->loadSpanishLexicon()->lower.empty());
  EXPECT_EQ(lexiconRequests("es_lexicon_cache.json"), 1U);

  hub_.addFile(std::string(KokoroAneConstants::repoId), "main", "es_lexicon_cache.json",
               R"({"lower":{"casa":["k","a","s","a"]}})");
  clock_.advance(std::chrono::seconds(2));
  const auto spanish = store->loadSpanishLexicon();
  EXPECT_EQ(spanish->lower.size(), 1U);
  EXPECT_TRUE(logged("Loaded Spanish lexicon (1 exceptions)"));
  EXPECT_EQ(store->loadSpanishLexicon(), spanish);
  EXPECT_EQ(lexiconRequests("es_lexicon_cache.json"), 2U);
}

TEST(KokoroComputeUnitsTest, PresetsAndTheSystemDefault) {
  using Units = KokoroAneComputeUnits;
  const struct {
    TtsComputeUnitPreset preset;
    int systemMajorVersion;
    Units expected;
  } cases[] = {
      {TtsComputeUnitPreset::default_, 26, Units::aneTailGpu()},
      {TtsComputeUnitPreset::default_, 27, Units::aneTailCpu()},
      {TtsComputeUnitPreset::allAne, 27, Units::allAne()},
      {TtsComputeUnitPreset::cpuAndGpu, 26, Units::cpuAndGpu()},
      {TtsComputeUnitPreset::cpuOnly, 26, Units::cpuOnly()},
      {TtsComputeUnitPreset::aneTailGpu, 27, Units::aneTailGpu()},
  };
  for (const auto& entry : cases) {
    EXPECT_EQ(Units::fromPreset(entry.preset, entry.systemMajorVersion), entry.expected);
  }
  EXPECT_EQ(Units::defaultUnits(), Units::aneTailGpu());
  EXPECT_EQ(Units::aneTailCpu().tail, MLComputeUnits::cpuOnly);
  EXPECT_EQ(Units::aneTailCpu().vocoder, MLComputeUnits::cpuAndNeuralEngine);
  EXPECT_EQ(Units::aneTailGpu().forStage(KokoroAneStage::noise), MLComputeUnits::cpuAndGPU);
}

}  // namespace
}  // namespace corvane::kokoro_ane_model_store_test
