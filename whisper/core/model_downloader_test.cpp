#include "whisper/core/model_downloader.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "engine/models/hub_request.h"
#include "engine/models/model_registry.h"
#include "platform/net/testing/test_hub.h"
#include "platform/testing/temporary_folder.h"

namespace model_downloader_test {
namespace {

namespace fs = std::filesystem;
using ferrowind::ModelDownloadConfig;
using ferrowind::ModelDownloader;
using ferrowind::ModelInfo;
using ferrowind::ModelState;

constexpr const char* repo = "ferrowindinc/larkspur-coreml";

class ModelDownloaderTest : public ::testing::Test {
 protected:
  ModelDownloaderTest() {
    corvane::ModelRegistry::setBaseURL(hub.baseURL());
    corvane::ModelRegistry::setRepoIdOverrides({});
    corvane::DownloadUtils::setOfflineMode(false);
    hub.addFile(repo, "main", "whisper/v1/tiny/Encoder.mlmodelc/model.onnx", "encoder");
    hub.addFile(repo, "main", "whisper/v1/tiny/Encoder.mlmodelc/coremldata.bin", "{}");
  }

  ModelDownloader downloader(std::optional<fs::path> modelFolder = {}) const {
    return ModelDownloader(ModelDownloadConfig{.downloadBase = base.path(),
                                               .modelRepo = repo,
                                               .modelFolder = std::move(modelFolder),
                                               .endpoint = hub.baseURL()});
  }

  std::size_t fileRequests() const {
    std::size_t count = 0;
    for (const auto& request : hub.requests()) {
      if (request.target.find("/resolve/") != std::string::npos) ++count;
    }
    return count;
  }

  const ModelInfo tiny{.version = "v1", .variant = "tiny", .name = "whisper"};
  platform::net::testing::TestHub hub;
  platform::testing::TemporaryFolder base;
};

TEST_F(ModelDownloaderTest, AModelInTheGivenFolderIsUsedWithoutTheHub) {
  platform::testing::TemporaryFolder folder;
  fs::create_directories(folder / "whisper/v1/tiny/Encoder.mlmodelc");
  std::vector<ModelState> states;
  const fs::path found =
      downloader(folder.path()).resolveModel("Encoder", tiny, {}, {}, false, [&](ModelState state) {
        states.push_back(state);
      });
  EXPECT_EQ(found, folder / "whisper/v1/tiny/Encoder.mlmodelc");
  EXPECT_TRUE(states.empty());
  EXPECT_TRUE(hub.requests().empty());
}

TEST_F(ModelDownloaderTest, AColdCacheDownloadsWhenAllowedAndIsFoundInTheCacheAfterwards) {
  EXPECT_THROW(
      {
        try {
          downloader().resolveModel("Encoder", tiny, {}, {}, false);
        } catch (const ferrowind::ModelDownloaderError& error) {
          EXPECT_STREQ(error.what(), "No model found for Encoder (download disabled)");
          throw;
        }
      },
      ferrowind::ModelDownloaderError);
  EXPECT_EQ(fileRequests(), 0u);

  std::vector<ModelState> states;
  const auto record = [&](ModelState state) { states.push_back(state); };
  const fs::path expected = base / "models" / repo / "whisper/v1/tiny/Encoder.mlmodelc";
  EXPECT_EQ(downloader().resolveModel("Encoder", tiny, {}, {}, true, record), expected);
  EXPECT_EQ(states, (std::vector<ModelState>{ModelState::downloading, ModelState::downloaded}));
  EXPECT_EQ(fileRequests(), 2u);

  states.clear();
  hub.clearRequests();
  EXPECT_EQ(downloader().resolveModelPath("Encoder", tiny, {}, {}, false, record),
            expected.string());
  EXPECT_EQ(states, (std::vector<ModelState>{ModelState::downloaded}));
  EXPECT_TRUE(hub.requests().empty());
}

TEST_F(ModelDownloaderTest, AFileMissingAfterTheDownloadIsNamed) {
  const ModelInfo other{.name = "whisper"};
  try {
    downloader().resolveModel("Decoder", other);
    FAIL() << "resolved a model the repository does not have";
  } catch (const ferrowind::ModelDownloaderError& error) {
    EXPECT_STREQ(error.what(), "No model found for Decoder");
  }
}

TEST_F(ModelDownloaderTest, OnlyAFinishedSnapshotCountsAsPresent) {
  const std::vector<std::string> patterns{"whisper/v1/*"};
  // An interrupted download left a file behind, without the snapshot's record.
  const fs::path local = base / "models" / repo;
  fs::create_directories(local / "whisper/v1/tiny/Encoder.mlmodelc");
  std::ofstream(local / "whisper/v1/tiny/Encoder.mlmodelc/model.onnx") << "enc";
  EXPECT_THROW(downloader().ensureModels(patterns, {}, false), ferrowind::ModelDownloaderError);

  EXPECT_EQ(downloader().ensureModels(patterns, {}, true), local);
  EXPECT_EQ(fileRequests(), 2u);
  hub.clearRequests();
  EXPECT_EQ(downloader().ensureModels(patterns, {}, false), local);
  EXPECT_TRUE(hub.requests().empty());
}

TEST_F(ModelDownloaderTest, PresenceFollowsThePatternsFixedFolders) {
  downloader().ensureModels({"whisper/v1/*"});
  hub.clearRequests();
  fs::create_directories(base / "models" / repo / "empty");
  struct Case {
    std::vector<std::string> patterns;
    bool present;
  };
  const Case cases[] = {
      {{}, true},
      {{"whisper/v1/tiny/*"}, true},
      {{"*/v1/*"}, false},        // no fixed folder to look at
      {{"empty/*"}, false},       // there, but empty
      {{"missing/v1/*"}, false},  // not there
  };
  for (const Case& c : cases) {
    if (c.present) {
      EXPECT_EQ(downloader().ensureModels(c.patterns, {}, false), base / "models" / repo);
    } else {
      EXPECT_THROW(downloader().ensureModels(c.patterns, {}, false),
                   ferrowind::ModelDownloaderError)
          << c.patterns.front();
    }
  }
  EXPECT_TRUE(hub.requests().empty());
}

TEST_F(ModelDownloaderTest, ListsTheMatchingFilesOnTheHub) {
  EXPECT_EQ(downloader().listModelFiles({"*coremldata.bin"}),
            (std::vector<std::string>{"whisper/v1/tiny/Encoder.mlmodelc/coremldata.bin"}));
}

TEST(ModelInfoTest, PatternsFoldersAndDescriptions) {
  const ModelInfo noVersion{.variant = "V", .name = "N"};
  EXPECT_EQ(noVersion.searchPattern(), "N/*/V/*");
  EXPECT_EQ(noVersion.folderURL("/base"), fs::path("/base/N/V"));
  EXPECT_EQ(noVersion.description(), "N/V");
  EXPECT_EQ(noVersion.debugDescription(),
            "ModelInfo(name: N, version: nil, variant: V, computeUnit: all)");
  const ModelInfo odd{.name = "N", .computeUnits = static_cast<platform::ml::MLComputeUnits>(9)};
  EXPECT_EQ(odd.debugDescription(),
            "ModelInfo(name: N, version: nil, variant: nil, computeUnit: unknown)");
  EXPECT_EQ(odd.rootFolder("/a/b/N/c/model.mlmodelc"), fs::path("/a/b"));
  EXPECT_EQ(odd.rootFolder("/a/b/c/model.mlmodelc"), std::nullopt);
}

}  // namespace
}  // namespace model_downloader_test
