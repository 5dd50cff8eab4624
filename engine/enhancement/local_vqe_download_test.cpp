#include <gtest/gtest.h>

#include <string>

#include "engine/enhancement/local_vqe_error.h"
#include "engine/enhancement/local_vqe_manager.h"
#include "engine/models/repo.h"
#include "engine/models/testing/download_fixture.h"
#include "platform/ml/testing/scripted_features.h"
#include "platform/ml/testing/scripted_model.h"

namespace corvane {
namespace local_vqe_download_test {

namespace fs = std::filesystem;
using platform::ml::MLMultiArrayDataType;
using platform::ml::testing::multiArrayFeature;

class LocalVqeDownloadTest : public testing::DownloadFixture {};

TEST_F(LocalVqeDownloadTest, TheConfigurationsModelIsFetchedIntoTheLocalVqeFolder) {
  const std::string file = "localvqe-v1.2-1.3M-16ms.mlmodelc";
  addCompiledModel(repoId(Repo::localVqe), "main", file);
  platform::ml::MLModelDescription description;
  description.inputDescriptions = {
      multiArrayFeature("mic", {1, 256}, MLMultiArrayDataType::float32),
      multiArrayFeature("ref", {1, 256}, MLMultiArrayDataType::float32),
      multiArrayFeature("in_s", {1}, MLMultiArrayDataType::float32)};
  description.outputDescriptions = {multiArrayFeature("out_s", {1}, MLMultiArrayDataType::float32)};
  platform::ml::testing::ScriptedModel scripted(
      models() / "localvqe" / file, description,
      [](const platform::ml::MLFeatureProvider&, platform::ml::MLState*) {
        return platform::ml::testing::ScriptedOutputs{};
      });
  LocalVqeConfig config;
  config.variant = LocalVqeVariant::v12;
  config.chunk = LocalVqeChunk::realtime16ms;
  const auto manager = LocalVqeManager::download(config, recorder(), models());
  EXPECT_TRUE(manager->isAvailable());
  EXPECT_TRUE(fs::exists(models() / "localvqe" / file / "model.onnx"));
  EXPECT_EQ(manager->makeStream()->samplesPerCall(), 256);
  bool announced = false;
  for (const std::string& line : messages()) {
    announced |= line.rfind("LocalVQE v1.2/16ms loaded in ", 0) == 0;
  }
  EXPECT_TRUE(announced);
}

}  // namespace local_vqe_download_test
}  // namespace corvane
