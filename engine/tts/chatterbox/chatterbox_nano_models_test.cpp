#include "engine/tts/chatterbox/chatterbox_nano_models.h"

#include <gtest/gtest.h>

#include <fstream>
#include <memory>
#include <string>
#include <vector>

#include "engine/models/download_error.h"
#include "engine/models/model_names.h"
#include "engine/models/testing/download_fixture.h"
#include "engine/tts/chatterbox/chatterbox_error.h"
#include "engine/tts/chatterbox/chatterbox_nano_manager.h"
#include "engine/tts/chatterbox/chatterbox_nano_tokenizer.h"
#include "engine/tts/chatterbox/testing/safetensors_writer.h"
#include "platform/ml/ml_compute_units.h"
#include "platform/ml/testing/scripted_model.h"

namespace corvane {
namespace chatterbox_nano_models_test {
namespace {

namespace fs = std::filesystem;
using platform::ml::testing::ScriptedModel;

constexpr const char* kNanoRepo = "CorvaneLabs/chatterbox-nano-coreml";

class ChatterboxNanoModelsTest : public testing::DownloadFixture {
 protected:
  fs::path repoDir() const { return models() / "chatterbox-nano"; }

  // Scripted stand-ins for every model file of both capacities, loadable whether or not the
  // folder is there yet.
  void SetUp() override {
    DownloadFixture::SetUp();
    using namespace ModelNames::ChatterboxNano;
    for (std::string_view name :
         {prefillModelFile, decodeModelFile, flowModelFile, vocoderModelFile, extendedFlowModelFile,
          extendedVocoderModelFile}) {
      scripted_.push_back(std::make_unique<ScriptedModel>(
          repoDir() / name, platform::ml::MLModelDescription{},
          [](const platform::ml::MLFeatureProvider&, platform::ml::MLState*) {
            return platform::ml::testing::ScriptedOutputs{};
          }));
    }
  }

  void placeModels(const std::vector<std::string_view>& names) {
    for (std::string_view name : names) testing::writeCompiledModel(repoDir() / name);
  }
  void placeStandardModels() {
    using namespace ModelNames::ChatterboxNano;
    placeModels({prefillModelFile, decodeModelFile, flowModelFile, vocoderModelFile});
  }
  void placeAuxFiles(std::int64_t hidden = 768) {
    fs::create_directories(repoDir() / "tokenizer");
    std::ofstream(repoDir() / "tokenizer/vocab.json") << R"({"a":0,"b":50275})";
    std::ofstream(repoDir() / "tokenizer/merges.txt") << "#version: 0.2\na b\n";
    std::ofstream(repoDir() / "tokenizer/added_tokens.json") << R"({"<x>":7})";
    testing::writeSafetensors(repoDir() / "tables/tables.safetensors",
                              {testing::sparseSafetensorsTable("text_emb", 50276, hidden),
                               testing::sparseSafetensorsTable("speech_emb", 6563, hidden)});
    testing::writeTestVoice(repoDir() / "tables/voice-default.safetensors", hidden);
  }

  std::vector<std::unique_ptr<ScriptedModel>> scripted_;
};

TEST_F(ChatterboxNanoModelsTest, AFullFolderLoadsWithoutTheNetwork) {
  placeStandardModels();
  placeAuxFiles();
  const ChatterboxNanoModels loaded =
      ChatterboxNanoModels::load(models(), ChatterboxNanoOutputCapacity::standard, {});
  EXPECT_TRUE(hub_.requests().empty());
  EXPECT_TRUE(logged("Chatterbox Nano assets found in cache at " + repoDir().string()));
  EXPECT_EQ(loaded.capacity, ChatterboxNanoOutputCapacity::standard);
  EXPECT_EQ(loaded.tables->textEmb.rows, 50276);
  EXPECT_EQ(loaded.voice->promptTokens.size(), 2u);
  EXPECT_EQ(loaded.tokenizer->addedTokens().size(), 1u);
  ASSERT_EQ(scripted_[2]->loads().size(), 1u);
  EXPECT_EQ(scripted_[2]->loads()[0].computeUnits, platform::ml::MLComputeUnits::cpuAndGPU);
  EXPECT_TRUE(scripted_[4]->loads().empty());
}

// A kill during the download leaves a model folder that exists without being whole: it is not
// found in cache but downloaded, resuming what is missing.
TEST_F(ChatterboxNanoModelsTest, AModelFolderAKillLeftHalfWayIsDownloadedAgain) {
  placeStandardModels();
  placeAuxFiles();
  using namespace ModelNames::ChatterboxNano;
  for (std::string_view name : requiredModels()) {
    addCompiledModel(kNanoRepo, "main", std::string(name));
  }
  const fs::path flow = repoDir() / flowModelFile;
  fs::remove(flow / "model.onnx");
  testing::writeFile(flow / "model.onnx.partial", std::string(256 * 1024, 'w'));
  ChatterboxNanoModels::load(models(), ChatterboxNanoOutputCapacity::standard, {});
  EXPECT_FALSE(logged("Chatterbox Nano assets found in cache at " + repoDir().string()));
  EXPECT_EQ(testing::readFile(flow / "model.onnx"), "onnx bytes of " + std::string(flowModelFile));
  EXPECT_FALSE(fs::exists(flow / "model.onnx.partial"));
}

TEST_F(ChatterboxNanoModelsTest, TheExtendedCapacityDownloadsItsOwnModels) {
  placeStandardModels();
  placeAuxFiles();
  using namespace ModelNames::ChatterboxNano;
  for (std::string_view name : extendedRequiredModels()) {
    addCompiledModel(kNanoRepo, "main", std::string(name));
  }
  const ChatterboxNanoModels loaded =
      ChatterboxNanoModels::load(models(), ChatterboxNanoOutputCapacity::extended, recorder());
  EXPECT_TRUE(logged("Downloading Chatterbox Nano CoreML assets from HuggingFace\u2026"));
  EXPECT_TRUE(fs::exists(repoDir() / extendedFlowModelFile / "model.onnx"));
  EXPECT_EQ(loaded.capacity, ChatterboxNanoOutputCapacity::extended);
  EXPECT_EQ(scripted_[4]->loads().size(), 1u);
  EXPECT_EQ(scripted_[5]->loads().size(), 1u);
  EXPECT_TRUE(scripted_[2]->loads().empty());
  EXPECT_FALSE(reports().empty());
}

TEST_F(ChatterboxNanoModelsTest, AMissingAuxFileIsFetchedAfterTheDownload) {
  placeStandardModels();
  placeAuxFiles();
  fs::remove(repoDir() / "tokenizer/added_tokens.json");
  for (std::string_view name : ModelNames::ChatterboxNano::requiredModels()) {
    addCompiledModel(kNanoRepo, "main", std::string(name));
  }
  hub_.addFile(kNanoRepo, "main", "tokenizer/added_tokens.json", R"({"<y>":9})");
  const ChatterboxNanoModels loaded =
      ChatterboxNanoModels::load(models(), ChatterboxNanoOutputCapacity::standard, {});
  ASSERT_EQ(loaded.tokenizer->addedTokens().size(), 1u);
  EXPECT_EQ(loaded.tokenizer->addedTokens()[0].content, "<y>");
}

TEST_F(ChatterboxNanoModelsTest, UnfitTablesAreFetchedAgainOnceOrRefusedOffline) {
  placeStandardModels();
  placeAuxFiles(1024);  // a multilingual table file in the Nano folder
  DownloadUtils::setOfflineMode(true);
  try {
    ChatterboxNanoModels::load(models(), ChatterboxNanoOutputCapacity::standard, {});
    ADD_FAILURE() << "unfit tables loaded";
  } catch (const ChatterboxError& error) {
    EXPECT_STREQ(error.what(), "Chatterbox asset is malformed: tables dimensions mismatch");
  }
  EXPECT_TRUE(
      logged("Offline mode: aux assets failed to load and re-fetch blocked. Chatterbox asset is "
             "malformed: tables dimensions mismatch"));
  EXPECT_TRUE(fs::exists(repoDir() / "tables/tables.safetensors"));

  // Online the five files are removed and fetched again; a hub without them (its listing
  // answers 404) ends it there.
  DownloadUtils::setOfflineMode(false);
  try {
    ChatterboxNanoModels::load(models(), ChatterboxNanoOutputCapacity::standard, {});
    ADD_FAILURE() << "unfit tables loaded";
  } catch (const DownloadError& error) {
    EXPECT_EQ(error.kind(), DownloadErrorKind::invalidResponse);
    EXPECT_EQ(error.statusCode(), 404);
  }
  EXPECT_TRUE(logged(
      "Aux assets failed to load (Chatterbox asset is malformed: tables dimensions mismatch); "
      "re-fetching"));
  EXPECT_FALSE(fs::exists(repoDir() / "tokenizer/vocab.json"));
}

TEST_F(ChatterboxNanoModelsTest, TheManagerLoadsOnceAndSaysWhichCapacity) {
  placeStandardModels();
  placeAuxFiles();
  using namespace ModelNames::ChatterboxNano;
  placeModels({extendedFlowModelFile, extendedVocoderModelFile});
  ChatterboxNanoManager manager(ChatterboxNanoOutputCapacity::extended, models());
  manager.initialize();
  manager.initialize();
  EXPECT_TRUE(manager.isInitialized());
  EXPECT_EQ(scripted_[0]->loads().size(), 1u);
  int ready = 0;
  for (const std::string& line : messages()) {
    if (line == "Chatterbox Nano models ready (extended capacity)") ++ready;
  }
  EXPECT_EQ(ready, 1);
}

}  // namespace
}  // namespace chatterbox_nano_models_test
}  // namespace corvane
