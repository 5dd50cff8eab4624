#include <gtest/gtest.h>

#include <unistd.h>

#include <stop_token>

#include "engine/asr/parakeet/asr_models.h"
#include "engine/asr/parakeet/testing/parakeet_model_copies.h"
#include "engine/models/download_error.h"
#include "engine/models/model_registry.h"
#include "engine/models/retry_policy.h"
#include "engine/models/testing/download_fixture.h"
#include "engine/models/testing/hub_test_support.h"
#include "platform/ml/testing/scripted_model.h"

namespace corvane {
namespace {

namespace fs = std::filesystem;
using platform::ml::MLComputeUnits;
using platform::ml::testing::ScriptedModel;
using testing::copyParakeetTestModels;
using P = ParakeetEncoderPrecision;
using V = AsrModelVersion;

class AsrModelsDownloadTest : public testing::DownloadFixture {
 protected:
  void publish(V version) { testing::publishParakeetTestModels(hub_, version); }
  std::string vocabularyTarget(V version) const {
    return platform::net::testing::TestHub::resolveTarget(
        repoId(repo(version)), "main", AsrModels::modelFileNames(version, P::int8).vocabulary);
  }
  std::vector<std::string> modelLines() const { return testing::messagesOf(sink_, "AsrModels"); }
  bool modelLogged(const std::string& line) const {
    const auto lines = modelLines();
    return std::find(lines.begin(), lines.end(), line) != lines.end();
  }
  std::string vocabularyOf(V version) const {
    return testing::readFile(testing::parakeetTestModelFolder(version) /
                             AsrModels::modelFileNames(version, P::int8).vocabulary);
  }
};

TEST_F(AsrModelsDownloadTest, ACompleteFolderReturnsAtOnce) {
  const fs::path folder = copyParakeetTestModels(V::v2, models());
  EXPECT_EQ(AsrModels::download(folder, false, V::v2), folder);
  EXPECT_TRUE(hub_.requests().empty());
  EXPECT_EQ(modelLines(),
            (std::vector<std::string>{"Downloading ASR models to: " + folder.string(),
                                      "ASR models already present at: " + folder.string()}));
}

TEST_F(AsrModelsDownloadTest, AnEmptyFolderGetsEveryModelAndItsVocabulary) {
  publish(V::v3);
  const fs::path folder = models() / "parakeet-tdt-0.6b-v3";
  EXPECT_EQ(AsrModels::download(folder, false, V::v3, P::int4, recorder()), folder);
  EXPECT_TRUE(AsrModels::modelsExist(folder, V::v3, P::int4));
  EXPECT_TRUE(fs::exists(folder / "EncoderInt4.mlmodelc" / "model.onnx"));
  EXPECT_TRUE(modelLogged("Successfully downloaded ASR models"));
  EXPECT_FALSE(reports().empty());
  // The repository download brought the vocabulary: no separate fetch.
  EXPECT_TRUE(hub_.requestsFor(vocabularyTarget(V::v3)).size() <= 1);
  EXPECT_FALSE(
      modelLogged("Vocabulary parakeet_vocab.json missing after model download; "
                  "fetching directly"));
}

TEST_F(AsrModelsDownloadTest, AMissingVocabularyIsFetchedAloneAfterTheModelChecks) {
  publish(V::tdtJa);
  const fs::path folder = copyParakeetTestModels(V::tdtJa, models());
  fs::remove(folder / "vocab.json");
  EXPECT_FALSE(AsrModels::modelsExist(folder, V::tdtJa, P::int8));

  AsrModels::download(folder, false, V::tdtJa);

  EXPECT_EQ(hub_.requestsFor(vocabularyTarget(V::tdtJa)).size(), 1u);
  EXPECT_EQ(testing::readFile(folder / "vocab.json"), vocabularyOf(V::tdtJa));
  const std::string size = std::to_string(vocabularyOf(V::tdtJa).size() / 1024);
  EXPECT_TRUE(modelLogged("Vocabulary vocab.json missing after model download; fetching directly"));
  EXPECT_TRUE(modelLogged("Downloaded vocabulary vocab.json (" + size + " KB)"));
  EXPECT_TRUE(modelLogged("Successfully downloaded ASR models"));
}

TEST_F(AsrModelsDownloadTest, EachModelIsLoadCheckedWithItsComputeUnits) {
  const struct {
    V version;
    std::vector<std::pair<std::string, MLComputeUnits>> checks;
  } cases[] = {
      {V::tdtCtc110m,
       {{"Preprocessor.mlmodelc", MLComputeUnits::cpuAndNeuralEngine},
        {"Decoder.mlmodelc", MLComputeUnits::cpuAndNeuralEngine},
        {"JointDecision.mlmodelc", MLComputeUnits::cpuAndNeuralEngine},
        {"Encoder.mlmodelc", MLComputeUnits::cpuOnly}}},
      {V::v2,
       {{"Preprocessor.mlmodelc", MLComputeUnits::cpuOnly},
        {"Encoder.mlmodelc", MLComputeUnits::cpuAndNeuralEngine},
        {"Decoder.mlmodelc", MLComputeUnits::cpuAndNeuralEngine},
        {"JointDecision.mlmodelc", MLComputeUnits::cpuAndNeuralEngine}}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(caseName(c.version));
    publish(c.version);
    const fs::path folder = copyParakeetTestModels(c.version, models());
    fs::remove(folder / "parakeet_vocab.json");
    // tdtCtc110m has no encoder: one placed there for the test must never be loaded.
    if (c.version == V::tdtCtc110m) {
      fs::copy(testing::parakeetTestModelFolder(V::v2) / "Encoder.mlmodelc",
               folder / "Encoder.mlmodelc", fs::copy_options::recursive);
    }
    std::vector<std::unique_ptr<ScriptedModel>> scripted;
    for (const auto& [name, units] : c.checks) {
      scripted.push_back(std::make_unique<ScriptedModel>(
          folder / name, platform::ml::MLModelDescription{},
          [](const platform::ml::MLFeatureProvider&, platform::ml::MLState*) {
            return platform::ml::testing::ScriptedOutputs{};
          }));
    }
    AsrModels::download(folder, false, c.version);
    for (std::size_t i = 0; i < c.checks.size(); ++i) {
      const auto loads = scripted[i]->loads();
      const bool neverLoaded =
          c.version == V::tdtCtc110m && c.checks[i].first == "Encoder.mlmodelc";
      ASSERT_EQ(loads.size(), neverLoaded ? 0u : 1u) << c.checks[i].first;
      if (!neverLoaded) {
        EXPECT_EQ(loads[0].computeUnits, c.checks[i].second) << c.checks[i].first;
      }
    }
  }
}

TEST_F(AsrModelsDownloadTest, TheV3PrecisionPicksTheEncoderTheDownloaderLooksFor) {
  publish(V::v3);
  const fs::path folder = copyParakeetTestModels(V::v3, models());
  fs::remove_all(folder / "Encoder.mlmodelc");
  fs::remove_all(folder / "Encoder_v2.mlmodelc");
  fs::remove(folder / "parakeet_vocab.json");
  AsrModels::download(folder, false, V::v3, P::int4);
  // The int4 encoder satisfies the int4 variant: only the vocabulary was fetched.
  EXPECT_EQ(fileRequests(), 1u);
  EXPECT_FALSE(fs::exists(folder / "Encoder.mlmodelc"));
}

TEST_F(AsrModelsDownloadTest, AModelThatDoesNotLoadIsFetchedAgainOnce) {
  publish(V::v2);
  const fs::path folder = copyParakeetTestModels(V::v2, models());
  fs::remove(folder / "parakeet_vocab.json");
  testing::writeFile(folder / "Decoder.mlmodelc" / "model.onnx", "damaged");
  AsrModels::download(folder, false, V::v2);
  EXPECT_EQ(testing::readFile(folder / "Decoder.mlmodelc" / "model.onnx"),
            testing::readFile(testing::parakeetTestModelFolder(V::v2) / "Decoder.mlmodelc" /
                              "model.onnx"));
  EXPECT_TRUE(AsrModels::modelsExist(folder, V::v2, P::int8));
  EXPECT_TRUE(logged("Deleting cache and re-downloading\u2026"));
}

TEST_F(AsrModelsDownloadTest, RedownloadRemovesOnlyTheVersionFolder) {
  publish(V::v2);
  const fs::path versionFolder = copyParakeetTestModels(V::v2, models());
  testing::writeFile(versionFolder / "stale.bin", "old");
  // The caller names a folder of their own: it is not where the files live, so it stays.
  const fs::path own = models() / "my-folder";
  testing::writeFile(own / "notes.txt", "keep me");

  EXPECT_EQ(AsrModels::download(own, true, V::v2), own);

  EXPECT_EQ(testing::readFile(own / "notes.txt"), "keep me");
  EXPECT_FALSE(fs::exists(versionFolder / "stale.bin"));
  EXPECT_TRUE(AsrModels::modelsExist(own, V::v2, P::int8));
  EXPECT_GT(fileRequests(), 0u);
  EXPECT_FALSE(modelLogged("ASR models already present at: " + own.string()));
}

TEST_F(AsrModelsDownloadTest, RedownloadOfAMissingFolderSimplyDownloads) {
  publish(V::ultra);
  const fs::path folder = models() / "parakeet-ultra";
  AsrModels::download(folder, true, V::ultra);
  EXPECT_TRUE(AsrModels::modelsExist(folder, V::ultra, P::int8));
}

TEST_F(AsrModelsDownloadTest, AFolderThatCannotBeRemovedEndsTheRedownload) {
  const fs::path folder = copyParakeetTestModels(V::v2, models());
  fs::permissions(folder, fs::perms::owner_write, fs::perm_options::remove);
  if (::access(folder.c_str(), W_OK) == 0) {
    fs::permissions(folder, fs::perms::owner_write, fs::perm_options::add);
    GTEST_SKIP() << "running with rights that ignore folder permissions";
  }
  EXPECT_THROW(AsrModels::download(folder, true, V::v2), fs::filesystem_error);
  fs::permissions(folder, fs::perms::owner_write, fs::perm_options::add);
  EXPECT_TRUE(hub_.requests().empty());
}

TEST_F(AsrModelsDownloadTest, VocabularyFetchFailuresEndTheDownload) {
  const struct {
    const char* name;
    std::function<void(platform::net::testing::TestHub&)> arrange;
    std::function<void(const std::exception_ptr&)> check;
  } cases[] = {
      {"not a vocabulary",
       [](platform::net::testing::TestHub& hub) {
         hub.addFile(repoId(Repo::parakeetV2), "main", "parakeet_vocab.json", "{\"0\": 1}");
       },
       [](const std::exception_ptr& error) {
         try {
           std::rethrow_exception(error);
         } catch (const AsrModelsError& e) {
           EXPECT_EQ(e.kind(), AsrModelsErrorKind::downloadFailed);
         }
       }},
      {"offline", [](platform::net::testing::TestHub&) { DownloadUtils::setOfflineMode(true); },
       [](const std::exception_ptr& error) {
         try {
           std::rethrow_exception(error);
         } catch (const DownloadError& e) {
           EXPECT_EQ(e.kind(), DownloadErrorKind::networkDisabled);
         }
       }},
      {"no valid hub address",
       [](platform::net::testing::TestHub&) { ModelRegistry::setBaseURL("not a url"); },
       [](const std::exception_ptr& error) {
         try {
           std::rethrow_exception(error);
         } catch (const ModelRegistry::Error& e) {
           EXPECT_EQ(e.kind(), ModelRegistry::ErrorKind::invalidURL);
         }
       }},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    ModelRegistry::setBaseURL(hub_.baseURL());
    DownloadUtils::setOfflineMode(false);
    const fs::path folder = copyParakeetTestModels(V::v2, models());
    fs::remove(folder / "parakeet_vocab.json");
    c.arrange(hub_);
    try {
      AsrModels::download(folder, false, V::v2);
      ADD_FAILURE() << "no error";
    } catch (...) {
      c.check(std::current_exception());
    }
    EXPECT_FALSE(fs::exists(folder / "parakeet_vocab.json"));
    EXPECT_FALSE(modelLogged("Successfully downloaded ASR models"));
  }
  ModelRegistry::setBaseURL(hub_.baseURL());
}

TEST_F(AsrModelsDownloadTest, ACancelledDownloadKeepsTheFolder) {
  publish(V::v2);
  const fs::path folder = copyParakeetTestModels(V::v2, models());
  fs::remove_all(folder / "Decoder.mlmodelc");
  std::stop_source stop;
  stop.request_stop();
  try {
    AsrModels::download(folder, false, V::v2, P::int8, {}, TransferContext{stop.get_token()});
    FAIL();
  } catch (...) {
    EXPECT_TRUE(RetryPolicy::isCancellation(std::current_exception()));
  }
  EXPECT_TRUE(fs::exists(folder / "Encoder.mlmodelc"));
  EXPECT_TRUE(fs::exists(folder / "parakeet_vocab.json"));
}

TEST_F(AsrModelsDownloadTest, AnUnsupportedVersionFailsBeforeTheFirstLine) {
  AsrModels::setSystemSupport({.runsCompressedEncoders = false});
  EXPECT_THROW(AsrModels::download(models() / "divive-2", false, V::phonon2), AsrModelsError);
  AsrModels::setSystemSupport({});
  EXPECT_TRUE(modelLines().empty());
}

TEST_F(AsrModelsDownloadTest, DownloadAndLoadLoadsThePresentSetOnce) {
  const fs::path folder = copyParakeetTestModels(V::v2, models());
  const AsrModels set = AsrModels::downloadAndLoad(folder, std::nullopt, V::v2);
  EXPECT_EQ(set.version(), V::v2);
  EXPECT_TRUE(modelLogged("ASR models already present at: " + folder.string()));
  EXPECT_TRUE(modelLogged("Successfully loaded all ASR models with optimized compute units"));
  EXPECT_TRUE(hub_.requests().empty());
}

TEST_F(AsrModelsDownloadTest, DownloadAndLoadFillsAnEmptyFolderFirst) {
  publish(V::v2);
  const AsrModels set =
      AsrModels::downloadAndLoad(models() / "parakeet-tdt-0.6b-v2", std::nullopt, V::v2);
  EXPECT_EQ(set.vocabulary().size(), 1024u);
  EXPECT_TRUE(modelLogged("Successfully downloaded ASR models"));
}

TEST_F(AsrModelsDownloadTest, DefaultFoldersLieUnderTheEnginesModelsFolder) {
  testing::ScopedEnvironment environment;
  environment.set("XDG_DATA_HOME", models().string());
  const fs::path root = models() / "Corvane" / "Models";
  EXPECT_EQ(AsrModels::defaultFolder(V::tdtJa), root / "parakeet-ja");
  copyParakeetTestModels(V::v3, root);
  EXPECT_EQ(AsrModels::download(), root / "parakeet-tdt-0.6b-v3");
  EXPECT_EQ(AsrModels::loadDefault().version(), V::v3);
  copyParakeetTestModels(V::tdtJa, root);
  EXPECT_EQ(AsrModels::loadFromDefaultFolder(std::nullopt, V::tdtJa).vocabulary().size(), 3072u);
  EXPECT_TRUE(hub_.requests().empty());
}

class AsrModelsPresenceTest : public ::testing::Test {
 protected:
  platform::testing::TemporaryFolder temp_;
};

TEST_F(AsrModelsPresenceTest, EveryRequiredModelAndTheVocabularyMustExist) {
  const fs::path folder = copyParakeetTestModels(V::v2, temp_.path());
  EXPECT_TRUE(AsrModels::modelsExist(folder, V::v2, P::int4));
  EXPECT_TRUE(AsrModels::modelsExist(temp_ / "elsewhere", V::v2, P::int8));
  EXPECT_FALSE(AsrModels::modelsExist(folder, V::v3, P::int8));
  fs::remove(folder / "parakeet_vocab.json");
  EXPECT_FALSE(AsrModels::modelsExist(folder, V::v2, P::int8));
  const fs::path fused = copyParakeetTestModels(V::tdtCtc110m, temp_.path());
  fs::remove_all(fused / "CtcHead.mlmodelc");
  EXPECT_TRUE(AsrModels::modelsExist(fused, V::tdtCtc110m, P::int8));
  fs::remove_all(fused / "JointDecision.mlmodelc");
  EXPECT_FALSE(AsrModels::modelsExist(fused, V::tdtCtc110m, P::int8));
}

TEST_F(AsrModelsPresenceTest, TheFolderOnlyFormTakesTheVersionFromThePath) {
  copyParakeetTestModels(V::tdtCtc110m, temp_.path());
  copyParakeetTestModels(V::tdtJa, temp_.path());
  copyParakeetTestModels(V::v3, temp_.path());
  const struct {
    fs::path folder;
    bool present;
  } cases[] = {
      {temp_ / "parakeet-tdt-ctc-110m", true},
      {temp_ / "PARAKEET-JA", true},            // read as tdtJa, checked in "parakeet-ja"
      {temp_ / "unnamed", true},                // v3 with int8
      {temp_ / "parakeet-ultra", false},        // ultra, whose folder is empty
      {temp_ / "parakeet-tdt-0.6b-v2", false},  // v2, not there
  };
  for (const auto& c : cases) EXPECT_EQ(AsrModels::modelsExist(c.folder), c.present) << c.folder;
}

TEST(AsrModelsConfigurationTest, ACiEnvironmentKeepsModelsOnTheCpu) {
  testing::ScopedEnvironment environment;
  environment.unset("CI");
  const auto local = AsrModels::defaultConfiguration(false);
  EXPECT_EQ(local.computeUnits, MLComputeUnits::cpuAndNeuralEngine);
  EXPECT_FALSE(local.allowLowPrecisionAccumulationOnGPU);
  environment.set("CI", "");
  const auto ci = AsrModels::defaultConfiguration(true);
  EXPECT_EQ(ci.computeUnits, MLComputeUnits::cpuOnly);
  EXPECT_TRUE(ci.allowLowPrecisionAccumulationOnGPU);
}

}  // namespace
}  // namespace corvane
