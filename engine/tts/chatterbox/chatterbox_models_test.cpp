#include "engine/tts/chatterbox/chatterbox_models.h"

#include <gtest/gtest.h>

#include <fstream>
#include <memory>
#include <string>
#include <vector>

#include "engine/models/download_error.h"
#include "engine/models/model_names.h"
#include "engine/models/testing/download_fixture.h"
#include "engine/tts/chatterbox/chatterbox_error.h"
#include "engine/tts/chatterbox/chatterbox_tokenizer.h"
#include "engine/tts/chatterbox/testing/safetensors_writer.h"
#include "platform/log/log_settings.h"
#include "platform/ml/ml_compute_units.h"
#include "platform/ml/testing/scripted_model.h"

namespace corvane {
namespace chatterbox_models_test {
namespace {

namespace fs = std::filesystem;
using platform::ml::testing::ScriptedModel;
using namespace ModelNames::Chatterbox;

constexpr const char* kRepo = "CorvaneLabs/chatterbox-multilingual-coreml";

// The multilingual set under a models folder: scripted stand-ins for its four models, loadable
// whether or not their folders are there yet, and auxiliary files of the sizes the engine needs.
class ChatterboxModelsTest : public testing::DownloadFixture {
 protected:
  fs::path repoDir() const { return models() / "chatterbox-multilingual"; }

  void SetUp() override {
    DownloadFixture::SetUp();
    for (std::string_view name :
         {prefillModelFile, decodeModelFile, flowModelFile, vocoderModelFile}) {
      scripted_.push_back(std::make_unique<ScriptedModel>(
          repoDir() / name, platform::ml::MLModelDescription{},
          [](const platform::ml::MLFeatureProvider&, platform::ml::MLState*) {
            return platform::ml::testing::ScriptedOutputs{};
          }));
    }
  }

  void placeModels() {
    for (std::string_view name : requiredModels()) testing::writeCompiledModel(repoDir() / name);
  }
  void placeAuxFiles(std::int64_t textColumns = 1024) {
    fs::create_directories(repoDir() / "tokenizer");
    std::ofstream(repoDir() / tokenizerFile) << R"({"model":{"vocab":{"[UNK]":0,"a":2453}}})";
    testing::writeSafetensors(repoDir() / tablesFile,
                              {testing::sparseSafetensorsTable("text_emb", 2454, textColumns),
                               testing::sparseSafetensorsTable("speech_emb", 8194, 1024),
                               testing::sparseSafetensorsTable("text_pos_emb", 256, 1024),
                               testing::sparseSafetensorsTable("speech_pos_emb", 1024, 1024)});
    testing::writeTestVoice(repoDir() / defaultVoiceFile, 1024);
  }
  void offerModels() {
    for (std::string_view name : requiredModels()) {
      addCompiledModel(kRepo, "main", std::string(name));
    }
  }
  // The bytes of a voice file as the hub would serve it.
  std::string voiceBytes() {
    const fs::path file = models() / "voice-on-the-hub.safetensors";
    testing::writeTestVoice(file, 1024);
    return testing::readFile(file);
  }
  std::size_t requestsFor(std::string_view name) const {
    return hub_.requestsFor("/" + std::string(kRepo) + "/resolve/main/" + std::string(name)).size();
  }

  std::vector<std::unique_ptr<ScriptedModel>> scripted_;
};

TEST_F(ChatterboxModelsTest, AFullFolderLoadsWithoutTheNetwork) {
  placeModels();
  placeAuxFiles();
  const ChatterboxModels loaded = ChatterboxModels::load(models(), {});
  EXPECT_TRUE(hub_.requests().empty());
  EXPECT_TRUE(logged("Chatterbox assets found in cache at " + repoDir().string()));
  EXPECT_EQ(loaded.repoDir, repoDir());
  EXPECT_EQ(loaded.tables->textEmb.rows, 2454);
  EXPECT_EQ(loaded.voice->promptTokens.size(), 2u);
  for (const auto& model : {loaded.prefill, loaded.decode, loaded.flow, loaded.vocoder}) {
    EXPECT_NE(model, nullptr);
  }
  for (const auto& model : scripted_) {
    ASSERT_EQ(model->loads().size(), 1u);
    EXPECT_EQ(model->loads()[0].computeUnits, platform::ml::MLComputeUnits::cpuAndGPU);
  }
}

TEST_F(ChatterboxModelsTest, AMissingVoiceIsFetchedAfterTheDownload) {
  placeModels();
  placeAuxFiles();
  fs::remove(repoDir() / defaultVoiceFile);
  offerModels();
  hub_.addFile(kRepo, "main", std::string(defaultVoiceFile), voiceBytes());
  // Each fetched file's address is written at debug level.
  const platform::log::LogSettings saved = platform::log::logSettings();
  platform::log::setLogSettings({platform::log::Level::debug, false, false});
  const ChatterboxModels loaded = ChatterboxModels::load(models(), recorder());
  platform::log::setLogSettings(saved);
  EXPECT_TRUE(logged("Downloading Chatterbox Multilingual CoreML assets from HuggingFace\u2026"));
  EXPECT_FALSE(logged("Chatterbox assets found in cache at " + repoDir().string()));
  EXPECT_TRUE(logged("Fetching chatterbox " + std::string(defaultVoiceFile) + " from " +
                     hub_.baseURL() + "/" + kRepo + "/resolve/main/" +
                     std::string(defaultVoiceFile)));
  EXPECT_FALSE(reports().empty());
  EXPECT_EQ(loaded.voice->promptTokens.size(), 2u);
  EXPECT_EQ(requestsFor(defaultVoiceFile), 1u);
  EXPECT_EQ(requestsFor(tablesFile), 0u);
  EXPECT_EQ(requestsFor(tokenizerFile), 0u);
}

// The files come through the one downloader, which names a file the hub does not list; the ones
// fetched before it stay for the next load.
TEST_F(ChatterboxModelsTest, AnAuxFileTheHubLacksEndsTheLoadKeepingWhatCameBefore) {
  placeModels();
  placeAuxFiles();
  fs::remove(repoDir() / tablesFile);
  fs::remove(repoDir() / defaultVoiceFile);
  offerModels();
  hub_.addFile(kRepo, "main", std::string(tablesFile), "tables from the hub");
  try {
    ChatterboxModels::load(models(), {});
    ADD_FAILURE() << "loaded without a voice";
  } catch (const DownloadError& error) {
    EXPECT_EQ(error.kind(), DownloadErrorKind::modelNotFound);
    EXPECT_STREQ(error.what(), "Model file not found: tables/voice-default.safetensors");
  }
  EXPECT_EQ(testing::readFile(repoDir() / tablesFile), "tables from the hub");
  EXPECT_FALSE(fs::exists(repoDir() / defaultVoiceFile));
}

TEST_F(ChatterboxModelsTest, UnfitTablesAreFetchedAgainOnceOrRefusedOffline) {
  placeModels();
  placeAuxFiles(1000);
  DownloadUtils::setOfflineMode(true);
  try {
    ChatterboxModels::load(models(), {});
    ADD_FAILURE() << "unfit tables loaded";
  } catch (const ChatterboxError& error) {
    EXPECT_STREQ(error.what(), "Chatterbox asset is malformed: tables dimensions mismatch");
  }
  EXPECT_TRUE(
      logged("Offline mode: aux assets failed to load and re-fetch blocked. Chatterbox asset is "
             "malformed: tables dimensions mismatch"));
  for (std::string_view name : assetFiles()) EXPECT_TRUE(fs::exists(repoDir() / name)) << name;

  // Online the three files are removed and fetched again; a hub without them (its listing
  // answers 404) ends it there.
  DownloadUtils::setOfflineMode(false);
  try {
    ChatterboxModels::load(models(), {});
    ADD_FAILURE() << "unfit tables loaded";
  } catch (const DownloadError& error) {
    EXPECT_EQ(error.kind(), DownloadErrorKind::invalidResponse);
    EXPECT_EQ(error.statusCode(), 404);
  }
  EXPECT_TRUE(logged(
      "Aux assets failed to load (Chatterbox asset is malformed: tables dimensions mismatch); "
      "re-fetching"));
  for (std::string_view name : assetFiles()) EXPECT_FALSE(fs::exists(repoDir() / name)) << name;
}

// A model that does not load is the model runtime's error: the auxiliary files are not to blame,
// so they are neither read nor fetched again.
TEST_F(ChatterboxModelsTest, AModelThatDoesNotLoadEndsTheLoadWithoutARepair) {
  placeModels();
  placeAuxFiles(1000);
  scripted_[2].reset();
  EXPECT_ANY_THROW(ChatterboxModels::load(models(), {}));
  EXPECT_EQ(scripted_[3]->loads().size(), 0u);
  EXPECT_FALSE(logged(
      "Aux assets failed to load (Chatterbox asset is malformed: tables dimensions mismatch); "
      "re-fetching"));
  for (std::string_view name : assetFiles()) EXPECT_TRUE(fs::exists(repoDir() / name)) << name;
  EXPECT_TRUE(hub_.requests().empty());
}

}  // namespace
}  // namespace chatterbox_models_test
}  // namespace corvane
