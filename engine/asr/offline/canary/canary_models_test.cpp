#include "engine/asr/offline/canary/canary_models.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <set>
#include <string>

#include "engine/asr/offline/canary/testing/canary_test_models.h"
#include "engine/foundation/asr_error.h"
#include "platform/ml/ml_model.h"
#include "platform/testing/scoped_tmpdir.h"
#include "platform/testing/temporary_folder.h"

namespace corvane {
namespace canary_models_test {

namespace fs = std::filesystem;
using platform::ml::MLComputeUnits;

std::set<fs::path> compiledFolders(const fs::path& temporary) {
  std::set<fs::path> folders;
  for (const auto& entry : fs::directory_iterator(temporary)) {
    if (entry.path().filename().string().starts_with("sayl-ml-")) folders.insert(entry.path());
  }
  return folders;
}

TEST(CanaryModelsTest, EachPrecisionLoadsItsFilesWithItsComputeUnits) {
  // Its own temporary folder: the shared one holds whatever the tests beside it compile.
  const platform::testing::ScopedTmpdir temporary;
  struct Case {
    CanaryPrecision precision;
    MLComputeUnits network;
  };
  for (const Case c : {Case{CanaryPrecision::fp16, MLComputeUnits::cpuAndNeuralEngine},
                       Case{CanaryPrecision::int8, MLComputeUnits::cpuOnly},
                       Case{CanaryPrecision::int4, MLComputeUnits::cpuAndNeuralEngine}}) {
    const auto before = compiledFolders(temporary.path());
    const CanaryModels models = CanaryModels::load(testing::canaryTestModelsFolder(), c.precision);
    EXPECT_EQ(models.preprocessor->configuration().computeUnits, MLComputeUnits::cpuOnly);
    EXPECT_EQ(models.encoder->configuration().computeUnits, c.network);
    EXPECT_EQ(models.decoder->configuration().computeUnits, c.network);
    EXPECT_EQ(models.projection->configuration().computeUnits, MLComputeUnits::cpuAndNeuralEngine);
    EXPECT_EQ(models.tokenizer->at(20), "\xE2\x96\x81hello");
    // Packages compile into a private folder that does not outlive the load.
    EXPECT_EQ(compiledFolders(temporary.path()), before);
  }
}

TEST(CanaryModelsTest, PackagesDoNotCountAsPresentButStillLoad) {
  EXPECT_TRUE(CanaryModels::modelsExist(testing::canaryTestModelsFolder(), CanaryPrecision::fp16));
  EXPECT_FALSE(CanaryModels::modelsExist(testing::canaryTestModelsFolder(), CanaryPrecision::int4));
}

TEST(CanaryModelsTest, MissingFilesNameWhatIsMissing) {
  const platform::testing::TemporaryFolder folder;
  fs::copy(testing::canaryTestModelsFolder(), folder.path(), fs::copy_options::recursive);
  fs::remove_all(folder.path() / "DecoderInt8.mlmodelc");
  try {
    CanaryModels::load(folder.path(), CanaryPrecision::int8);
    ADD_FAILURE() << "loaded without a decoder";
  } catch (const ASRError& error) {
    EXPECT_EQ(std::string(error.what()),
              "ASR processing failed: Canary model not found: DecoderInt8");
  }
  fs::remove(folder.path() / "vocab.json");
  EXPECT_FALSE(CanaryModels::modelsExist(folder.path(), CanaryPrecision::fp16));
  EXPECT_ANY_THROW(CanaryModels::load(folder.path(), CanaryPrecision::fp16));
}

}  // namespace canary_models_test
}  // namespace corvane
