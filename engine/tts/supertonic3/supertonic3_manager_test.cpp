#include <gtest/gtest.h>

#include <cmath>
#include <fstream>
#include <limits>
#include <stdexcept>

#include "engine/models/hub_request.h"
#include "engine/models/model_cache.h"
#include "engine/models/model_names.h"
#include "engine/models/testing/download_fixture.h"
#include "engine/models/testing/hub_test_support.h"
#include "engine/tts/supertonic3/supertonic3_error.h"
#include "engine/tts/supertonic3/supertonic3_manager.h"
#include "engine/tts/supertonic3/supertonic3_model_store.h"
#include "engine/tts/supertonic3/supertonic3_resource_downloader.h"
#include "engine/tts/supertonic3/testing/supertonic3_scripted_models.h"

namespace corvane {
namespace supertonic3_manager_test {

namespace fs = std::filesystem;
using platform::ml::MLComputeUnits;
using testing::Supertonic3ScriptedModels;
using VE = Supertonic3VectorEstimator;

constexpr const char* kRepo = "CorvaneLabs/supertonic-3-coreml";

std::string readText(const fs::path& file) {
  std::ifstream in(file, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

class Supertonic3ManagerTest : public testing::DownloadFixture {
 protected:
  // Scripted models for `option` under the models folder, and the same files on the hub.
  Supertonic3ScriptedModels& prepare(VE option) {
    models_ = std::make_unique<Supertonic3ScriptedModels>(models(), option);
    for (const std::string& name :
         ModelNames::Supertonic3::requiredModels(option.variantIdentifier())) {
      if (name.ends_with(".mlmodelc")) {
        addCompiledModel(kRepo, "main", name);
      } else {
        hub_.addFile(kRepo, "main", name, readText(models_->folder() / name));
      }
    }
    return *models_;
  }

  void publishVoice(const std::string& stem) {
    hub_.addFile(kRepo, "main", "voice_styles/" + stem + ".json",
                 readText(voiceFile(Supertonic3ScriptedModels::style(0.25F))));
  }

  fs::path voiceFile(const Supertonic3VoiceStyle& style) {
    Supertonic3VoiceStyleData data;
    data.styleTtl = {{{}}, style.ttlDims, "float32"};
    for (int row = 0; row < 50; ++row) {
      data.styleTtl.data[0].emplace_back(style.ttlValues.begin() + row * 256,
                                         style.ttlValues.begin() + (row + 1) * 256);
    }
    data.styleDp = {{{}}, style.dpDims, "float32"};
    for (int row = 0; row < 8; ++row) {
      data.styleDp.data[0].emplace_back(style.dpValues.begin() + row * 16,
                                        style.dpValues.begin() + (row + 1) * 16);
    }
    const fs::path file = styles_.path() / "style.json";
    std::ofstream(file, std::ios::binary) << data.encode();
    return file;
  }

  std::vector<std::string> storeLines() const {
    return testing::messagesOf(sink_, "Supertonic3ModelStore");
  }

  platform::testing::TemporaryFolder styles_;
  std::unique_ptr<Supertonic3ScriptedModels> models_;
};

TEST_F(Supertonic3ManagerTest, AnEmptyFolderIsFetchedAndTheChunksAreJoinedWithSilence) {
  auto& scripted = prepare(VE::aneBucketed(Supertonic3Quantization::int8));
  fs::remove_all(scripted.folder());
  scripted.setDuration(1.0F);
  Supertonic3Manager manager(models(), MLComputeUnits::all,
                             VE::aneBucketed(Supertonic3Quantization::int8));
  EXPECT_FALSE(manager.isAvailable());
  manager.initialize();
  EXPECT_TRUE(manager.isAvailable());
  EXPECT_GT(fileRequests(), 0u);

  const auto result = manager.synthesize("First.\n\nSecond.\n\nThird.", "en",
                                         Supertonic3ScriptedModels::style(), 2, 1.0F, 0.25F);
  ASSERT_EQ(result.samples.size(), 3u * 44100u + 2u * 11025u);
  EXPECT_FLOAT_EQ(result.duration, 3.5F);
  EXPECT_EQ(result.samples[44099], 0.5F);
  EXPECT_EQ(result.samples[44100], 0.0F);
  EXPECT_EQ(result.samples[44100 + 11024], 0.0F);
  EXPECT_EQ(result.samples[44100 + 11025], 0.5F);

  // A ready manager does not load again; after cleanup it is not ready.
  hub_.clearRequests();
  manager.initialize();
  EXPECT_TRUE(hub_.requests().empty());
  manager.cleanup();
  EXPECT_FALSE(manager.isAvailable());
  EXPECT_THROW(manager.synthesize("a", "en", Supertonic3ScriptedModels::style(), 1, 1.0F, 0.0F),
               Supertonic3Error);
}

TEST_F(Supertonic3ManagerTest, KoreanAndJapaneseChunksAreShorter) {
  auto& scripted = prepare(VE::fp16Dynamic());
  Supertonic3Manager manager(models(), MLComputeUnits::all, VE::fp16Dynamic());
  manager.initialize();
  std::string text;
  for (int word = 0; word < 26; ++word) text += word == 0 ? "abcd" : " abcd";  // 129 characters
  manager.synthesize(text, "en", Supertonic3ScriptedModels::style(), 0, 1.0F, 0.0F);
  EXPECT_EQ(scripted.record().durationCalls, 2);
  manager.synthesize(text, "ja", Supertonic3ScriptedModels::style(), 0, 1.0F, 0.0F);
  EXPECT_EQ(scripted.record().durationCalls, 2 + 3);
}

TEST_F(Supertonic3ManagerTest, RefusesWhatNoModelCanSpeak) {
  auto& scripted = prepare(VE::fp16Dynamic());
  Supertonic3Manager manager(models(), MLComputeUnits::all, VE::fp16Dynamic());
  EXPECT_THROW(manager.synthesize("a", "en", Supertonic3ScriptedModels::style(), 1, 1.0F, 0.0F),
               Supertonic3Error);
  manager.initialize();
  const auto kindOf = [&](const std::string& text, const std::string& language) {
    try {
      manager.synthesize(text, language, Supertonic3ScriptedModels::style(), 1, 1.0F, 0.0F);
    } catch (const Supertonic3Error& error) {
      return error.kind();
    }
    return Supertonic3ErrorKind::configLoadFailed;
  };
  EXPECT_EQ(kindOf(" \n\n \t", "en"), Supertonic3ErrorKind::emptyText);
  EXPECT_EQ(kindOf("hello", "xx"), Supertonic3ErrorKind::unsupportedLanguage);
  // A negative step count or a silence that is no number is the caller's mistake, refused
  // before any model runs.
  EXPECT_THROW(manager.synthesize("a", "en", Supertonic3ScriptedModels::style(), -1, 1.0F, 0.0F),
               std::invalid_argument);
  EXPECT_THROW(manager.synthesize("a", "en", Supertonic3ScriptedModels::style(), 1, 1.0F,
                                  std::numeric_limits<float>::quiet_NaN()),
               std::invalid_argument);
  EXPECT_THROW(manager.synthesize("a\n\nb", "en", Supertonic3ScriptedModels::style(), 1, 1.0F,
                                  std::numeric_limits<float>::infinity()),
               std::invalid_argument);
  EXPECT_EQ(scripted.record().durationCalls, 0);
}

TEST_F(Supertonic3ManagerTest, ABrokenCharacterIndexFailsInitialization) {
  auto& scripted = prepare(VE::fp16Dynamic());
  std::ofstream(scripted.folder() / "unicode_indexer.json") << "[1, 2.5]";
  Supertonic3Manager manager(models(), MLComputeUnits::all, VE::fp16Dynamic());
  try {
    manager.initialize();
    FAIL() << "initialized";
  } catch (const Supertonic3Error& error) {
    EXPECT_EQ(error.kind(), Supertonic3ErrorKind::unicodeIndexerLoadFailed);
  }
  EXPECT_FALSE(manager.isAvailable());
}

TEST_F(Supertonic3ManagerTest, AssetPresenceDependsOnTheVariantAndOnCompleteModels) {
  struct PresenceCase {
    std::string name;
    VE option;
    std::function<void(const fs::path&)> damage;
    bool downloads;
  };
  const std::vector<PresenceCase> cases{
      {"a complete half-precision set", VE::fp16Dynamic(), [](const fs::path&) {}, false},
      {"two of three buckets", VE::aneBucketed(Supertonic3Quantization::int8),
       [](const fs::path& folder) {
         fs::remove_all(folder / "VectorEstimatorVariants/VectorEstimator_L512_int8.mlmodelc");
       },
       true},
      {"a model an interrupted download left without its description", VE::fp16Dynamic(),
       [](const fs::path& folder) { fs::remove(folder / "Vocoder.mlmodelc/coremldata.bin"); },
       true},
      {"no character index", VE::dynamic(Supertonic3Quantization::int4),
       [](const fs::path& folder) { fs::remove(folder / "unicode_indexer.json"); }, true},
  };
  for (const PresenceCase& c : cases) {
    SCOPED_TRACE(c.name);
    models_.reset();
    fs::remove_all(models() / "supertonic-3");
    auto& scripted = prepare(c.option);
    c.damage(scripted.folder());
    hub_.clearRequests();
    EXPECT_EQ(Supertonic3ResourceDownloader::ensureAssets(models(), c.option.variantIdentifier()),
              scripted.folder());
    EXPECT_EQ(fileRequests() > 0, c.downloads);
    EXPECT_TRUE(DownloadUtils::missingOrIncompleteModels(
                    scripted.folder(),
                    ModelNames::Supertonic3::requiredModels(c.option.variantIdentifier()))
                    .empty());
  }
}

TEST_F(Supertonic3ManagerTest, AFailedDownloadSaysSo) {
  DownloadUtils::setOfflineMode(true);
  try {
    Supertonic3ResourceDownloader::ensureAssets(models(), std::nullopt);
    FAIL() << "no error";
  } catch (const Supertonic3Error& error) {
    EXPECT_EQ(error.kind(), Supertonic3ErrorKind::downloadFailed);
    EXPECT_TRUE(std::string(error.what()).starts_with("Supertonic3 download failed: "));
  }
  try {
    Supertonic3ResourceDownloader::ensureVoice(Supertonic3Voice::f2, models());
    FAIL() << "no error";
  } catch (const Supertonic3Error& error) {
    EXPECT_TRUE(std::string(error.what()).starts_with("Supertonic3 download failed: voice F2: "))
        << error.what();
  }
}

TEST_F(Supertonic3ManagerTest, AVoiceIsFetchedAloneAndThenFoundInTheCache) {
  publishVoice("M3");
  publishVoice("F1");
  const auto style = Supertonic3ResourceDownloader::loadVoiceStyle(Supertonic3Voice::m3, models());
  EXPECT_EQ(style.name, "M3");
  EXPECT_EQ(style.dpValues.front(), 0.25F);
  EXPECT_FALSE(fs::exists(models() / "supertonic-3/voice_styles/F1.json"));

  hub_.clearRequests();
  EXPECT_EQ(Supertonic3ResourceDownloader::ensureVoice(Supertonic3Voice::m3, models()),
            models() / "supertonic-3/voice_styles/M3.json");
  EXPECT_TRUE(hub_.requests().empty());
  EXPECT_TRUE(logged("Supertonic-3 voice M3 found in cache"));

  try {
    Supertonic3ResourceDownloader::ensureVoice(Supertonic3Voice::m5, models());
    FAIL() << "no error";
  } catch (const Supertonic3Error& error) {
    EXPECT_EQ(std::string(error.what()),
              "Supertonic3 download failed: voice M5 missing after download");
  }
}

TEST_F(Supertonic3ManagerTest, TheStoreChoosesBucketsAndComputeUnits) {
  auto& scripted = prepare(VE::aneBucketed(Supertonic3Quantization::int8));
  Supertonic3ModelStore store(models(), MLComputeUnits::all,
                              VE::aneBucketed(Supertonic3Quantization::int8));
  EXPECT_THROW(store.unicodeIndexerURL(), Supertonic3Error);
  store.loadIfNeeded();
  const std::pair<std::int64_t, std::int64_t> buckets[] = {{1, 128},   {128, 128}, {129, 256},
                                                           {256, 256}, {257, 512}, {512, 512}};
  for (const auto& [length, bucket] : buckets) {
    EXPECT_EQ(store.vectorEstimator(length).latentLength, bucket) << length;
  }
  try {
    store.vectorEstimator(513);
    FAIL() << "513 had a bucket";
  } catch (const Supertonic3Error& error) {
    EXPECT_EQ(std::string(error.what()),
              "Supertonic3 vector_estimator inference failed: latent length 513 exceeds largest "
              "ANE bucket 512; use a dynamic VectorEstimator");
  }
  // Each bucket loaded once, on the Neural Engine; the fixed models on the store's units.
  EXPECT_EQ(scripted.loadsOf("VectorEstimatorVariants/VectorEstimator_L256_int8.mlmodelc"),
            (std::vector<MLComputeUnits>{MLComputeUnits::cpuAndNeuralEngine}));
  EXPECT_EQ(scripted.loadsOf("Vocoder.mlmodelc"),
            (std::vector<MLComputeUnits>{MLComputeUnits::all}));

  store.unload();
  EXPECT_THROW(store.vocoder(), Supertonic3Error);
  fs::remove_all(scripted.folder() / "VectorEstimatorVariants/VectorEstimator_L128_int8.mlmodelc");
  try {
    store.vectorEstimator(5);
    FAIL() << "a missing bucket loaded";
  } catch (const Supertonic3Error& error) {
    EXPECT_EQ(error.kind(), Supertonic3ErrorKind::modelFileNotFound);
  }
}

TEST_F(Supertonic3ManagerTest, CpuOnlyPutsEveryEstimatorOnTheCpu) {
  const std::pair<VE, std::string> options[] = {
      {VE::dynamic(Supertonic3Quantization::int6),
       "VectorEstimatorVariants/VectorEstimator_int6.mlmodelc"},
      {VE::fp16Dynamic(), "VectorEstimator.mlmodelc"}};
  for (const auto& [option, file] : options) {
    for (const MLComputeUnits units : {MLComputeUnits::cpuOnly, MLComputeUnits::all}) {
      models_.reset();
      fs::remove_all(models() / "supertonic-3");
      auto& scripted = prepare(option);
      Supertonic3ModelStore store(models(), units, option);
      store.loadIfNeeded();
      const MLComputeUnits expected = units == MLComputeUnits::cpuOnly ? MLComputeUnits::cpuOnly
                                      : option == VE::fp16Dynamic()    ? MLComputeUnits::all
                                                                       : MLComputeUnits::cpuAndGPU;
      EXPECT_EQ(scripted.loadsOf(file), (std::vector<MLComputeUnits>{expected})) << file;
    }
  }
}

TEST_F(Supertonic3ManagerTest, AnUnusableConfigurationKeepsTheDefaults) {
  const std::pair<std::string, bool> files[] = {
      {"not json", true},
      {R"({"ae":{"sample_rate":0,"base_chunk_size":512},)"
       R"("ttl":{"chunk_compress_factor":6,"latent_dim":24}})",
       true},
      {R"({"ae":{"sample_rate":24000,"base_chunk_size":256},)"
       R"("ttl":{"chunk_compress_factor":4,"latent_dim":32}})",
       false},
  };
  for (const auto& [content, refused] : files) {
    models_.reset();
    const std::size_t linesBefore = storeLines().size();
    auto& scripted = prepare(VE::fp16Dynamic());
    std::ofstream(scripted.folder() / "tts.json", std::ios::trunc) << content;
    Supertonic3ModelStore store(models(), MLComputeUnits::all, VE::fp16Dynamic());
    store.loadIfNeeded();
    store.unload();
    EXPECT_EQ(store.config() == Supertonic3Config::defaults(), refused) << content;
    const auto lines = storeLines();
    const bool warned = std::any_of(lines.begin() + static_cast<std::ptrdiff_t>(linesBefore),
                                    lines.end(), [](const std::string& line) {
                                      return line.starts_with("Failed to decode tts.json (") &&
                                             line.ends_with("); using compile-time defaults");
                                    });
    EXPECT_EQ(warned, refused) << content;
  }
}

}  // namespace supertonic3_manager_test
}  // namespace corvane
