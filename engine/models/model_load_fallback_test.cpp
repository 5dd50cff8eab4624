#include "engine/models/model_load_fallback.h"

#include <gtest/gtest.h>

#include "engine/models/download_error.h"
#include "engine/models/testing/download_fixture.h"
#include "platform/error/error.h"
#include "platform/ml/testing/scripted_model.h"

namespace corvane {
namespace {

namespace fs = std::filesystem;
using testing::readFile;
using testing::writeCompiledModel;
using testing::writeFile;

using testing::kVadModel;
using testing::kVadRepo;

class ModelLoadFallbackTest : public testing::DownloadFixture {
 protected:
  fs::path vadFolder() const { return models() / "silero-vad"; }
  fs::path coremlData() const { return vadFolder() / kVadModel / "coremldata.bin"; }

  // The hub and the local folder hold the same model.
  void publishAndCache() {
    hub_.addFile(kVadRepo, "main", std::string(kVadModel) + "/coremldata.bin", "{}");
    hub_.addFile(kVadRepo, "main", std::string(kVadModel) + "/model.onnx", "onnx");
    writeFile(coremlData(), "{}");
    writeFile(vadFolder() / kVadModel / "model.onnx", "onnx");
  }

  // Runs prepareAndLoad with a load step that fails with the given errors in turn.
  int run(std::vector<std::exception_ptr> failures,
          const std::set<std::string>& requiredNames = {kVadModel}) {
    int loads = 0;
    DownloadUtils::prepareAndLoad(Repo::vad, models(), requiredNames, std::nullopt, quietConfig(),
                                  nullptr, [&] {
                                    ++loads;
                                    if (loads <= static_cast<int>(failures.size())) {
                                      std::rethrow_exception(failures[loads - 1]);
                                    }
                                    return loads;
                                  });
    return loads;
  }

  static std::exception_ptr failure(const std::string& text) {
    return std::make_exception_ptr(std::runtime_error(text));
  }
};

TEST_F(ModelLoadFallbackTest, NoRequiredNamesNeedNoDownload) {
  ModelRegistry::setRevisionOverrides({{kVadRepo, "pinned"}});
  EXPECT_EQ(run({}, {}), 1);
  EXPECT_TRUE(logged("Found silero-vad locally, no download needed"));
  EXPECT_TRUE(hub_.requests().empty());
}

TEST_F(ModelLoadFallbackTest, OfflineModeKeepsTheCacheOrNamesWhatIsMissing) {
  publishAndCache();
  DownloadUtils::setOfflineMode(true);
  EXPECT_THROW(run({failure("boom")}), std::runtime_error);
  EXPECT_TRUE(logged("Offline mode: load failed and re-download blocked. boom"));
  EXPECT_TRUE(fs::exists(coremlData()));

  const fs::path eou = models() / "parakeet-eou-streaming" / "160ms";
  try {
    DownloadUtils::prepareAndLoad(Repo::parakeetEou160, models(),
                                  {"vocab.json", "decoder.mlmodelc"}, std::nullopt, quietConfig(),
                                  nullptr, [] { return 0; });
    FAIL() << "offline with missing files";
  } catch (const DownloadError& error) {
    EXPECT_EQ(error.kind(), DownloadErrorKind::modelMissing);
    EXPECT_EQ(error.repo(), "parakeet-eou-streaming/160ms");
    EXPECT_EQ(error.missing(), (std::vector<std::string>{"decoder.mlmodelc", "vocab.json"}));
  }
  EXPECT_TRUE(logged("Offline mode: required models missing or incomplete at " + eou.string() +
                     ": [\"decoder.mlmodelc\", \"vocab.json\"]"));
  EXPECT_TRUE(hub_.requests().empty());
}

TEST_F(ModelLoadFallbackTest, AFailedFirstDownloadEndsTheCallUnchanged) {
  hub_.enqueue(platform::net::testing::TestHub::treeTarget(kVadRepo, "main", ""),
               platform::net::testing::TestHub::htmlPage(502));
  EXPECT_THROW(run({}), DownloadError);
  for (const auto& line : messages()) EXPECT_FALSE(line.starts_with("First load failed")) << line;
}

struct KeptCase {
  std::exception_ptr error;
  std::string line;
};

TEST_F(ModelLoadFallbackTest, FailuresTheCacheCannotCauseKeepIt) {
  publishAndCache();
  const KeptCase cases[] = {
      {std::make_exception_ptr(platform::CancellationError()),
       "Load cancelled; preserving model cache. The operation was cancelled."},
      {std::make_exception_ptr(DownloadError::stalled("vocab.json", 120)),
       "Load failed with transient network error; preserving model cache for resume. Download of "
       "vocab.json stalled (no meaningful progress for 120s); cancelled for retry."},
      {std::make_exception_ptr(DownloadError::modelNotFound("vocab.json")),
       "Load failed with an error a fresh download cannot fix; preserving model cache. Model "
       "file not found: vocab.json"},
  };
  for (const auto& c : cases) {
    int loads = 0;
    EXPECT_ANY_THROW(DownloadUtils::prepareAndLoad(Repo::vad, models(), {kVadModel}, std::nullopt,
                                                   quietConfig(), nullptr, [&] {
                                                     ++loads;
                                                     std::rethrow_exception(c.error);
                                                   }));
    EXPECT_EQ(loads, 1);
    EXPECT_TRUE(logged(c.line)) << c.line;
    EXPECT_TRUE(fs::exists(coremlData()));
  }
  EXPECT_EQ(fileRequests(), 0u);
}

// A model this machine cannot load fails the same way after every download: with files that
// match the hub, the cache stays and nothing is fetched again.
TEST_F(ModelLoadFallbackTest, AnUnloadableModelWithIntactFilesIsNotDownloadedAgain) {
  publishAndCache();
  EXPECT_THROW(run({failure("unsupported operator")}), std::runtime_error);
  EXPECT_TRUE(fs::exists(coremlData()));
  EXPECT_EQ(fileRequests(), 0u);
  for (const auto& line : messages()) {
    EXPECT_FALSE(line.starts_with("Deleting cache")) << line;
  }
}

TEST_F(ModelLoadFallbackTest, ADamagedCacheIsDeletedDownloadedAndLoadedOnceMore) {
  publishAndCache();
  writeFile(coremlData(), "{");
  EXPECT_EQ(run({failure("corrupt model")}), 2);
  EXPECT_EQ(readFile(coremlData()), "{}");
  EXPECT_TRUE(logged("First load failed: corrupt model"));
  EXPECT_TRUE(logged("Deleting cache and re-downloading\u2026"));
  EXPECT_TRUE(logged("Successfully deleted corrupted cache at " + vadFolder().string()));
}

TEST_F(ModelLoadFallbackTest, ASecondFailureIsDiagnosedAndThrown) {
  publishAndCache();
  writeFile(coremlData(), "{");
  try {
    run({failure("first"), failure("second")});
    FAIL() << "both loads fail";
  } catch (const std::runtime_error& error) {
    EXPECT_STREQ(error.what(), "second");
  }
  bool diagnosed = false;
  for (const auto& line : messages()) diagnosed |= line.starts_with("Load still failing but all 2");
  EXPECT_TRUE(diagnosed);
}

TEST_F(ModelLoadFallbackTest, ASecondCancellationIsNotDiagnosed) {
  publishAndCache();
  writeFile(coremlData(), "{");
  EXPECT_THROW(run({failure("first"), std::make_exception_ptr(platform::CancellationError())}),
               platform::CancellationError);
  for (const auto& line : messages()) EXPECT_FALSE(line.starts_with("Load still failing")) << line;
}

TEST_F(ModelLoadFallbackTest, LoadModelsRepairsAModelWithoutItsDescription) {
  publishAndCache();
  fs::remove(coremlData());
  const platform::ml::testing::ScriptedModel scripted(
      vadFolder() / kVadModel, platform::ml::MLModelDescription{},
      [](const platform::ml::MLFeatureProvider&, platform::ml::MLState*) {
        return platform::ml::testing::ScriptedOutputs{};
      });
  const auto models = DownloadUtils::loadModels(Repo::vad, {kVadModel}, this->models(),
                                                platform::ml::MLComputeUnits::cpuOnly, std::nullopt,
                                                quietConfig(), nullptr);
  EXPECT_EQ(models.size(), 1u);
  EXPECT_TRUE(
      logged("First load failed: Missing coremldata.bin in model: " + std::string(kVadModel)));
  EXPECT_EQ(readFile(coremlData()), "{}");
}

}  // namespace
}  // namespace corvane
