#include "engine/diarization/diarizer_models.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <memory>
#include <string>
#include <vector>

#include "engine/models/model_names.h"
#include "engine/models/repo.h"
#include "engine/models/testing/download_fixture.h"
#include "engine/models/testing/test_files.h"
#include "platform/ml/ml_model.h"
#include "platform/ml/testing/scripted_features.h"
#include "platform/ml/testing/scripted_model.h"

namespace corvane {
namespace diarizer_models_test {
namespace {

namespace fs = std::filesystem;
using platform::ml::MLComputeUnits;
using platform::ml::MLModelDescription;
using platform::ml::MLMultiArrayDataType;
using platform::ml::testing::ScriptedModel;

const std::vector<std::string> diarizerFiles{std::string(ModelNames::Diarizer::segmentationFile),
                                             std::string(ModelNames::Diarizer::embeddingFile)};

// Scripted stand-ins at the two model urls of the diarizer's folder.
class DiarizerModelsTest : public testing::DownloadFixture {
 protected:
  fs::path diarizerFolder() const { return models() / "speaker-diarization"; }

  void scriptModelsIn(const fs::path& folder) {
    MLModelDescription description;
    description.inputDescriptions.push_back(
        platform::ml::testing::multiArrayFeature("audio", {1, 4}, MLMultiArrayDataType::float32));
    for (const std::string& name : diarizerFiles) {
      scripted_.push_back(std::make_unique<ScriptedModel>(
          folder / name, description,
          [](const auto&, auto*) { return platform::ml::testing::ScriptedOutputs{}; }));
    }
  }

  void publishRepository() {
    for (const std::string& name : diarizerFiles) {
      addCompiledModel(repoId(Repo::diarizer), std::string(kDiarizerPinnedRevision), name);
    }
  }

  std::vector<std::unique_ptr<ScriptedModel>> scripted_;
};

TEST_F(DiarizerModelsTest, DownloadsIntoTheDiarizerFolderBesideTheGivenOneAndLoadsBoth) {
  publishRepository();
  scriptModelsIn(diarizerFolder());
  // Any folder name: the loader keeps the repository in its own folder under the parent.
  const DiarizerModels loaded = DiarizerModels::download(models() / "somewhere-else");
  ASSERT_TRUE(loaded.segmentationModel && loaded.embeddingModel);
  EXPECT_FALSE(hub_.requests().empty());
  EXPECT_TRUE(fs::exists(diarizerFolder() / diarizerFiles[1]));
  EXPECT_GE(loaded.compilationDuration, 0.0);
}

TEST_F(DiarizerModelsTest, TheDefaultComputeUnitsFollowTheCiVariable) {
  const char* before = std::getenv("CI");
  ::unsetenv("CI");
  EXPECT_EQ(DiarizerModels::defaultConfiguration().computeUnits, MLComputeUnits::all);
  EXPECT_TRUE(DiarizerModels::defaultConfiguration().allowLowPrecisionAccumulationOnGPU);
  ::setenv("CI", "", 1);
  EXPECT_EQ(DiarizerModels::defaultConfiguration().computeUnits,
            MLComputeUnits::cpuAndNeuralEngine);
  if (before) {
    ::setenv("CI", before, 1);
  } else {
    ::unsetenv("CI");
  }
}

TEST_F(DiarizerModelsTest, LoadsTwoModelsAlreadyOnTheDiskAndPassesALoadErrorOn) {
  const fs::path folder = models() / "local";
  for (const std::string& name : diarizerFiles) testing::writeCompiledModel(folder / name);
  scriptModelsIn(folder);
  const DiarizerModels loaded =
      DiarizerModels::load(ModelPaths{folder / diarizerFiles[0], folder / diarizerFiles[1]});
  EXPECT_TRUE(loaded.segmentationModel && loaded.embeddingModel);
  EXPECT_TRUE(hub_.requests().empty());
  EXPECT_ANY_THROW(
      DiarizerModels::load(ModelPaths{folder / "missing.mlmodelc", folder / diarizerFiles[1]}));
}

}  // namespace
}  // namespace diarizer_models_test
}  // namespace corvane
