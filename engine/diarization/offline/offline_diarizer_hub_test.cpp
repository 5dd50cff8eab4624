#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <optional>
#include <regex>
#include <string>
#include <vector>

#include "engine/diarization/offline/offline_diarization_error.h"
#include "engine/diarization/offline/offline_diarizer_manager.h"
#include "engine/diarization/offline/offline_diarizer_models.h"
#include "engine/diarization/offline/testing/offline_hub_fixture.h"
#include "engine/diarization/offline/testing/tone_speakers.h"
#include "platform/ml/ml_model.h"

namespace corvane::offline_diarizer_hub_test {
namespace {

namespace fs = std::filesystem;
using platform::ml::MLComputeUnits;

// The tiny models on the loopback hub, loaded through the engine's hub loader.
class OfflineDiarizerHubTest : public testing::OfflineHubFixture {
 protected:
  fs::path diarizerFolder(const fs::path& models) const { return models / "speaker-diarization"; }

  static MLComputeUnits unitsOf(const std::shared_ptr<const platform::ml::MLModel>& model) {
    return model->configuration().computeUnits;
  }

  bool loggedMatching(const std::string& category, const std::string& pattern) const {
    const std::regex expression(pattern);
    const auto lines = logOf(category);
    return std::any_of(lines.begin(), lines.end(),
                       [&](const std::string& line) { return std::regex_match(line, expression); });
  }

  // Breaks the downloaded ψ, so a load fails after both model groups loaded.
  void breakPsi(const fs::path& models) const {
    std::ofstream(diarizerFolder(models) / "plda-parameters.json") << R"({"tensors": {}})";
  }
};

TEST_F(OfflineDiarizerHubTest, BothGroupsLoadFromTheHubWithTheFilterBankOnTheCpu) {
  publishOfflineDiarizer();
  struct Case {
    const char* name;
    std::optional<platform::ml::MLModelConfiguration> configuration;
    MLComputeUnits mainUnits;
    const char* unitsText;
    bool downloads;
  };
  platform::ml::MLModelConfiguration gpu;
  gpu.computeUnits = MLComputeUnits::cpuAndGPU;
  const Case cases[] = {
      {"no configuration, fetched", std::nullopt, MLComputeUnits::all, ".all", true},
      {"CPU and GPU, found on the disk", gpu, MLComputeUnits::cpuAndGPU, ".cpuAndGPU", false},
  };
  const std::vector<double> psi = OfflineDiarizerModels::loadPldaPsi(tinyOffline());
  for (const Case& c : cases) {
    const std::size_t fetchedBefore = fileRequests();
    const OfflineDiarizerModels loaded =
        OfflineDiarizerModels::load(models(), c.configuration, recorder());
    EXPECT_EQ(fileRequests() > fetchedBefore, c.downloads) << c.name;
    ASSERT_TRUE(loaded.segmentationModel && loaded.fbankModel && loaded.embeddingModel &&
                loaded.pldaRhoModel)
        << c.name;
    EXPECT_EQ(unitsOf(loaded.segmentationModel), c.mainUnits) << c.name;
    EXPECT_EQ(unitsOf(loaded.embeddingModel), c.mainUnits) << c.name;
    EXPECT_EQ(unitsOf(loaded.pldaRhoModel), c.mainUnits) << c.name;
    EXPECT_EQ(unitsOf(loaded.fbankModel), MLComputeUnits::cpuOnly) << c.name;
    EXPECT_EQ(loaded.pldaPsi, psi) << c.name;
    EXPECT_GE(loaded.compilationDuration, 0.0) << c.name;
    EXPECT_TRUE(loggedMatching("OfflineDiarizerModels",
                               R"(Offline diarization models ready \(compile: \d+\.\d\ds, )"
                               R"(computeUnits: segmentation/embedding/plda=)" +
                                   std::string(c.unitsText) + R"(, fbank=\.cpuOnly\))"))
        << c.name;
  }
  EXPECT_TRUE(logged("Loading offline diarization models from " + models().string()));
  EXPECT_TRUE(fs::exists(diarizerFolder(models()) / "FBank.mlmodelc"));
  EXPECT_FALSE(reports().empty());
}

TEST_F(OfflineDiarizerHubTest, WithoutAFolderTheEnginesModelsFolderIsUsed) {
  publishOfflineDiarizer();
  const OfflineDiarizerModels loaded = OfflineDiarizerModels::load();
  EXPECT_TRUE(loaded.fbankModel != nullptr);
  EXPECT_EQ(OfflineDiarizerModels::defaultModelsDirectory(), modelsFolder());
  EXPECT_TRUE(logged("Loading offline diarization models from " + modelsFolder().string()));
  EXPECT_TRUE(fs::exists(diarizerFolder(modelsFolder()) / "Segmentation.mlmodelc"));
}

TEST_F(OfflineDiarizerHubTest, TheManagerLoadsWarmsAndThenKeepsItsModels) {
  publishOfflineDiarizer();
  OfflineDiarizerManager manager(OfflineDiarizerConfig{});
  manager.prepareModels(models());
  ASSERT_TRUE(manager.models().has_value());
  EXPECT_EQ(unitsOf(manager.models()->fbankModel), MLComputeUnits::cpuOnly);
  EXPECT_TRUE(logged("Offline diarizer models initialized"));
  EXPECT_TRUE(loggedMatching("OfflineDiarizer", R"(Segmentation model prewarmed in \d+\.\d{3}s)"));
  EXPECT_TRUE(loggedMatching("OfflineDiarizer", R"(Embedding stack prewarmed in \d+\.\d{3}s)"));
  EXPECT_TRUE(logged("Offline diarizer models loaded from " + models().string()));

  // Prepared models stay; a run uses them without asking the hub again.
  const std::size_t fetched = fileRequests();
  manager.prepareModels(models());
  EXPECT_TRUE(logged("Offline diarizer models already prepared; skipping load"));
  const std::vector<testing::ToneTurn> turns{{0, 0.0, 6.0}, {1, 6.0, 12.0}};
  const auto result = manager.process(testing::toneRecording(turns, 12.0));
  EXPECT_FALSE(result.segments.empty());
  EXPECT_EQ(fileRequests(), fetched);

  // Forced, the diarizer's folder goes and the models come from the hub again.
  std::ofstream(diarizerFolder(models()) / "left-behind") << "old";
  manager.prepareModels(models(), std::nullopt, true);
  EXPECT_FALSE(fs::exists(diarizerFolder(models()) / "left-behind"));
  EXPECT_GT(fileRequests(), fetched);
  EXPECT_TRUE(manager.models().has_value());
}

TEST_F(OfflineDiarizerHubTest, APrewarmThatFailsLeavesThePreparationSuccessful) {
  struct Case {
    const char* name;
    double windowSeconds;
    bool brokenPlda;
    const char* segmentation;
    const char* embedding;
  };
  // The tiny segmentation takes ten-second windows only; a PLDA model with the filter bank's
  // network fails the embedding stack.
  const Case cases[] = {
      {"five-second windows", 5.0, false, "Segmentation prewarm skipped: .+",
       R"(Embedding stack prewarmed in \d+\.\d{3}s)"},
      {"a PLDA model that takes audio", 10.0, true,
       R"(Segmentation model prewarmed in \d+\.\d{3}s)", "Embedding prewarm skipped: .+"},
  };
  publishOfflineDiarizer();
  for (const Case& c : cases) {
    hub_.changeFile(
        repoId(Repo::diarizer), std::string(kDiarizerPinnedRevision), "PldaRho.mlmodelc/model.onnx",
        testing::readFile(tinyOffline() / (c.brokenPlda ? "FBank.mlmodelc" : "PldaRho.mlmodelc") /
                          "model.onnx"));
    const fs::path folder = models() / c.name;
    OfflineDiarizerConfig config;
    config.segmentation.windowDurationSeconds = c.windowSeconds;
    OfflineDiarizerManager manager(config);
    manager.prepareModels(folder);
    EXPECT_TRUE(manager.models().has_value()) << c.name;
    EXPECT_TRUE(loggedMatching("OfflineDiarizer", c.segmentation)) << c.name;
    EXPECT_TRUE(loggedMatching("OfflineDiarizer", c.embedding)) << c.name;
    EXPECT_TRUE(logged("Offline diarizer models loaded from " + folder.string())) << c.name;
  }
}

TEST_F(OfflineDiarizerHubTest, AFailedFirstLoadPurgesTheCacheAndFallsBackToAFreshDownload) {
  publishOfflineDiarizer();
  OfflineDiarizerModels::load(models());
  breakPsi(models());
  const std::size_t fetched = fileRequests();

  OfflineDiarizerManager manager(OfflineDiarizerConfig{});
  manager.prepareModels(models());

  ASSERT_TRUE(manager.models().has_value());
  EXPECT_EQ(manager.models()->pldaPsi, OfflineDiarizerModels::loadPldaPsi(tinyOffline()));
  EXPECT_GT(fileRequests(), fetched);
  const auto lines = logOf("OfflineDiarizer");
  EXPECT_EQ(std::count_if(lines.begin(), lines.end(),
                          [](const std::string& line) {
                            return line.starts_with("Initial offline diarizer model load failed: ");
                          }),
            1);
  EXPECT_TRUE(
      logged("Initial offline diarizer model load failed: Processing failed: Failed to "
             "decode PLDA psi parameters"));
  EXPECT_TRUE(logged("Attempting fallback download and compilation"));
  const std::string completion = "Fallback download + compile completed in ";
  const std::string folder = "s at " + models().string();
  const auto line = std::find_if(lines.begin(), lines.end(), [&](const std::string& text) {
    return text.starts_with(completion) && text.ends_with(folder);
  });
  ASSERT_NE(line, lines.end());
  EXPECT_TRUE(std::regex_match(
      line->substr(completion.size(), line->size() - completion.size() - folder.size()),
      std::regex(R"(\d+\.\d\d)")))
      << *line;
}

TEST_F(OfflineDiarizerHubTest, WhenTheFallbackFailsTooItsErrorArrivesAndEarlierModelsStay) {
  // The hub itself publishes a ψ that cannot be read: no download cures it.
  publishOfflineDiarizer();
  hub_.changeFile(repoId(Repo::diarizer), std::string(kDiarizerPinnedRevision),
                  "plda-parameters.json", R"({"tensors": {"psi": {"data_base64": "AAAA"}}})");
  OfflineDiarizerManager manager(OfflineDiarizerConfig{});
  const testing::ToneModels tones(models() / "tones");
  manager.initialize(tones.models());
  try {
    manager.prepareModels(models(), std::nullopt, true);
    ADD_FAILURE() << "prepared a set without its ψ";
  } catch (const OfflineDiarizationError& error) {
    EXPECT_STREQ(error.what(), "Processing failed: PLDA psi tensor is empty");
  }
  EXPECT_TRUE(
      logged("Fallback offline diarizer model load failed: Processing failed: PLDA psi "
             "tensor is empty"));
  ASSERT_TRUE(manager.models().has_value());
  EXPECT_EQ(manager.models()->pldaPsi, tones.models().pldaPsi);
}

}  // namespace
}  // namespace corvane::offline_diarizer_hub_test
