#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "engine/diarization/sortformer/offline_sortformer_models.h"
#include "engine/diarization/sortformer/sortformer_models.h"
#include "engine/diarization/sortformer/testing/scripted_sortformer_model.h"
#include "engine/models/model_names.h"
#include "engine/models/repo.h"
#include "engine/models/testing/download_fixture.h"
#include "platform/ml/testing/scripted_features.h"
#include "platform/ml/testing/scripted_model.h"

namespace corvane {
namespace sortformer_hub_loading_test {

namespace fs = std::filesystem;
using platform::ml::MLComputeUnits;

class SortformerHubLoadingTest : public testing::DownloadFixture {
 protected:
  fs::path sortformerFolder() const { return models() / "sortformer"; }
};

TEST_F(SortformerHubLoadingTest, TheVariantsModelIsFetchedIntoTheSortformerFolder) {
  SortformerConfig config = SortformerConfig::balancedV2_1();
  config.precision = ModelNames::Sortformer::ModelPrecision::palettized;
  const std::string bundle = "v3/palettized/SortformerNvidiaLow_v2.1.mlmodelc";
  addCompiledModel(repoId(Repo::sortformer), "main", bundle);
  testing::ScriptedSortformerModel scripted(sortformerFolder() / bundle, config);
  const SortformerModels loaded =
      SortformerModels::loadFromHuggingFace(config, models(), MLComputeUnits::cpuOnly, recorder());
  EXPECT_TRUE(loaded.mainModel() != nullptr);
  EXPECT_TRUE(fs::exists(sortformerFolder() / bundle / "model.onnx"));
  EXPECT_FALSE(hub_.requests().empty());
  EXPECT_GE(loaded.compilationDuration(), 0.0);
  EXPECT_FALSE(reports().empty());
}

TEST_F(SortformerHubLoadingTest, TheOfflineModelIsFetchedByPrecision) {
  const std::string file = "v3/fp16/SortformerOffline_v2.1.mlmodelc";
  addCompiledModel(repoId(Repo::sortformer), "main", file);
  platform::ml::MLModelDescription description;
  description.inputDescriptions = {
      platform::ml::testing::multiArrayFeature("mel", {1, 128, 3072},
                                               platform::ml::MLMultiArrayDataType::float32),
      platform::ml::testing::multiArrayFeature("mel_length", {1},
                                               platform::ml::MLMultiArrayDataType::int32)};
  platform::ml::testing::ScriptedModel scripted(
      sortformerFolder() / file, description,
      [](const platform::ml::MLFeatureProvider&, platform::ml::MLState*) {
        return platform::ml::testing::ScriptedOutputs{};
      });
  const OfflineSortformerModels loaded = OfflineSortformerModels::loadFromHuggingFace(
      OfflineSortformerConfig::offlineV2_1(), models(), MLComputeUnits::cpuOnly, {});
  EXPECT_TRUE(loaded.mainModel() != nullptr);
  EXPECT_TRUE(fs::exists(sortformerFolder() / file / "coremldata.bin"));
}

TEST_F(SortformerHubLoadingTest, OfflineModeWithoutTheModelFetchesNothing) {
  DownloadUtils::setOfflineMode(true);
  addCompiledModel(repoId(Repo::sortformer), "main", "v3/fp16/Sortformer_v2.1.mlmodelc");
  EXPECT_ANY_THROW(SortformerModels::loadFromHuggingFace(SortformerConfig::defaultConfig(),
                                                         models(), MLComputeUnits::cpuOnly, {}));
  EXPECT_TRUE(hub_.requests().empty());
}

}  // namespace sortformer_hub_loading_test
}  // namespace corvane
