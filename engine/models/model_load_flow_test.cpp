#include "engine/models/model_load_flow.h"

#include <gtest/gtest.h>

#include "engine/models/download_error.h"
#include "engine/models/model_cache.h"
#include "engine/models/testing/download_fixture.h"
#include "platform/ml/testing/scripted_model.h"

namespace corvane {
namespace {

namespace fs = std::filesystem;
using platform::ml::MLComputeUnits;
using platform::ml::MLModelDescription;
using platform::ml::testing::ScriptedModel;
using platform::ml::testing::ScriptedOutputs;
using testing::writeCompiledModel;
using testing::writeFile;

using testing::kVadModel;
using testing::kVadRepo;

class ModelLoadFlowTest : public testing::DownloadFixture {
 protected:
  fs::path vadFolder() const { return models() / "silero-vad"; }

  // Makes MLModel::load of folder/name succeed without a runtime.
  void script(const fs::path& folder, const std::string& name) {
    scripted_.push_back(
        std::make_unique<ScriptedModel>(folder / name, MLModelDescription{},
                                        [](const platform::ml::MLFeatureProvider&,
                                           platform::ml::MLState*) { return ScriptedOutputs{}; }));
  }

  DownloadUtils::LoadedModels attempt(Repo repo, const std::vector<std::string>& names) {
    return DownloadUtils::loadModelsAttempt(repo, names, models(), MLComputeUnits::cpuOnly,
                                            std::nullopt, quietConfig(), recorder());
  }

  std::vector<std::unique_ptr<ScriptedModel>> scripted_;
};

TEST_F(ModelLoadFlowTest, ACompleteFolderLoadsWithoutTheNetwork) {
  const std::vector<std::string> names = {kVadModel, "A.mlmodelc", "B.mlmodelc"};
  for (const auto& name : names) {
    writeCompiledModel(vadFolder() / name);
    script(vadFolder(), name);
  }
  const auto loaded = attempt(Repo::vad, names);
  EXPECT_EQ(loaded.size(), 3u);
  EXPECT_TRUE(hub_.requests().empty());
  EXPECT_TRUE(logged("Found silero-vad locally, no download needed"));
  const auto progress = reports();
  ASSERT_EQ(progress.size(), 5u);
  EXPECT_EQ(progress[0], (DownloadProgress{0.5, DownloadPhase::downloading(0, 0)}));
  EXPECT_EQ(progress[1], (DownloadProgress{0.5, DownloadPhase::compiling(kVadModel)}));
  EXPECT_NEAR(progress[2].fractionCompleted, 0.6667, 1e-4);
  EXPECT_NEAR(progress[3].fractionCompleted, 0.8333, 1e-4);
  EXPECT_EQ(progress[4], (DownloadProgress{1.0, DownloadPhase::compiling("")}));
  bool timed = false;
  for (const auto& line : messages()) timed |= line.starts_with("Compiled model B.mlmodelc in ");
  EXPECT_TRUE(timed);
}

TEST_F(ModelLoadFlowTest, NoModelNamesStillReportsBothEnds) {
  writeCompiledModel(vadFolder() / kVadModel);
  EXPECT_TRUE(attempt(Repo::vad, {}).empty());
  EXPECT_EQ(reports(), (std::vector<DownloadProgress>{{0.5, DownloadPhase::downloading(0, 0)},
                                                      {1.0, DownloadPhase::compiling("")}}));
}

struct OfflineCase {
  Repo repo;
  std::optional<std::string> marker;
  std::vector<std::string> localModels;
  std::string folder;
  std::vector<std::string> missing;
};

TEST_F(ModelLoadFlowTest, OfflineModeNamesEverythingAnOutOfDateFolderLacks) {
  const OfflineCase cases[] = {
      {Repo::vad, std::string("\xff\xfe", 2), {kVadModel}, "silero-vad", {kVadModel}},
      {Repo::diarizer,
       std::nullopt,
       {"pyannote_segmentation.mlmodelc", "wespeaker_v2.mlmodelc"},
       "speaker-diarization",
       {"pyannote_segmentation.mlmodelc", "wespeaker_v2.mlmodelc"}},
      {Repo::vad, std::nullopt, {}, "silero-vad", {kVadModel}},
  };
  DownloadUtils::setOfflineMode(true);
  for (const auto& c : cases) {
    const fs::path folder = models() / c.folder;
    fs::remove_all(folder);
    for (const auto& name : c.localModels) writeCompiledModel(folder / name);
    if (c.marker) writeFile(folder / ".corvane-revision", *c.marker);
    try {
      attempt(c.repo, {});
      ADD_FAILURE() << c.folder;
    } catch (const DownloadError& error) {
      EXPECT_EQ(error.kind(), DownloadErrorKind::modelMissing);
      EXPECT_EQ(error.repo(), c.folder);
      EXPECT_EQ(error.missing(), c.missing);
    }
    EXPECT_TRUE(logged("Offline mode: required models missing at " + folder.string() + ": " +
                       DownloadUtils::renderNameList(c.missing)));
  }
  EXPECT_TRUE(hub_.requests().empty());
}

TEST_F(ModelLoadFlowTest, AMissingModelIsDownloadedThenLoaded) {
  addCompiledModel(kVadRepo, "main", kVadModel);
  script(vadFolder(), kVadModel);
  const auto loaded = attempt(Repo::vad, {kVadModel});
  EXPECT_EQ(loaded.count(kVadModel), 1u);
  EXPECT_TRUE(logged("Models not found in cache at " + vadFolder().string()));
  EXPECT_TRUE(fs::exists(vadFolder() / kVadModel / "coremldata.bin"));
  EXPECT_EQ(reports().back(), (DownloadProgress{1.0, DownloadPhase::compiling("")}));
}

TEST_F(ModelLoadFlowTest, AnIncompleteCompiledModelFailsItsValidationWithoutADownload) {
  writeFile(vadFolder() / kVadModel / "model.onnx", "x");
  try {
    attempt(Repo::vad, {kVadModel});
    FAIL() << "coremldata.bin is missing";
  } catch (const ModelCacheError& error) {
    EXPECT_EQ(error.what(), std::string("Missing coremldata.bin in model: ") + kVadModel);
  }
  EXPECT_TRUE(logged(std::string("Missing coremldata.bin in ") + kVadModel));
  EXPECT_TRUE(hub_.requests().empty());
}

TEST_F(ModelLoadFlowTest, DiagnosisReportsTruncatedOrIntactFiles) {
  hub_.addFile(kVadRepo, "main", std::string(kVadModel) + "/coremldata.bin",
               std::string(1000, 'x'));
  hub_.addFile(kVadRepo, "main", std::string(kVadModel) + "/model.onnx", "onnx");
  hub_.addFile(kVadRepo, "main", "unrelated.bin", "zz");
  writeFile(vadFolder() / kVadModel / "model.onnx", "onnx");
  DownloadUtils::diagnoseLoadFailure(Repo::vad, models(), {kVadModel});
  EXPECT_TRUE(
      logged("Load still failing and 1 silero-vad file(s) are smaller than their "
             "published HuggingFace size \u2014 the cache is truncated; clear it "
             "(ModelHub.clearCache) and re-download: " +
             std::string(kVadModel) + "/coremldata.bin (0/1000 bytes)"));

  DownloadUtils::diagnoseLoadFailure(Repo::vad, models(), {"absent.json"});
  EXPECT_TRUE(
      logged("Load still failing but all 0 required silero-vad files match their "
             "published HuggingFace sizes \u2014 the download is intact and "
             "re-downloading cannot fix this. The model likely cannot run on this "
             "hardware/OS (see issue #828); try a different precision or variant."));

  const std::size_t requests = hub_.requests().size();
  DownloadUtils::setOfflineMode(true);
  const std::size_t lines = messages().size();
  DownloadUtils::diagnoseLoadFailure(Repo::vad, models(), {kVadModel});
  EXPECT_EQ(messages().size(), lines);
  EXPECT_EQ(hub_.requests().size(), requests);
}

TEST_F(ModelLoadFlowTest, DiagnosisWithoutAListingSaysSo) {
  hub_.enqueue(platform::net::testing::TestHub::treeTarget(kVadRepo, "main", ""),
               platform::net::testing::TestHub::status(503));
  DownloadUtils::diagnoseLoadFailure(Repo::vad, models(), {kVadModel});
  bool unavailable = false;
  for (const auto& line : messages()) {
    unavailable |= line.starts_with("Load-failure size diagnosis unavailable: ");
  }
  EXPECT_TRUE(unavailable);
}

TEST(UndersizedFilesTest, ComparesListedSizesWithTheFolderBelowTheSubPath) {
  platform::testing::TemporaryFolder folder;
  writeFile(folder / "vocab.json", "12345");
  writeFile(folder / "big.bin", "1234567890");
  const std::vector<RemoteFile> files = {
      {"160ms/vocab.json", 10, std::nullopt},  {"160ms/big.bin", 5, std::nullopt},
      {"160ms/unknown.bin", -1, std::nullopt}, {"160ms/empty.bin", 0, std::nullopt},
      {"160ms/gone.bin", 1000, std::nullopt},
  };
  EXPECT_EQ(DownloadUtils::undersizedFiles(files, folder.path(), "160ms"),
            (std::vector<std::string>{"gone.bin (0/1000 bytes)", "vocab.json (5/10 bytes)"}));
}

struct RequiredPathCase {
  std::string path;
  bool isDirectory;
  bool expected;
};

TEST(MatchesRequiredPathsTest, PathsInsideAndOnTheWay) {
  const std::vector<std::string> required = {"160ms/decoder.mlmodelc", "160ms/vocab.json"};
  const RequiredPathCase cases[] = {
      {"160ms/decoder.mlmodelc", true, true},
      {"160ms/decoder.mlmodelc/model.onnx", false, true},
      {"160ms", true, true},
      {"160ms", false, false},
      {"160ms/vocab.json", false, true},
      {"160ms/vocab.json.bak", false, false},
      {"320ms", true, false},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(DownloadUtils::matchesRequiredPaths(c.path, c.isDirectory, required), c.expected)
        << c.path;
  }
}

}  // namespace
}  // namespace corvane
