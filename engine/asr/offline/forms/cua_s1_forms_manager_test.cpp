#include "engine/asr/offline/forms/cua_s1_forms_manager.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <stop_token>
#include <string>
#include <vector>

#include "engine/asr/offline/forms/cua_s1_forms_error.h"
#include "engine/asr/offline/forms/testing/forms_test_models.h"
#include "engine/asr/offline/testing/offline_download_fixture.h"
#include "platform/error/error.h"
#include "platform/ml/ml_model.h"

namespace corvane {
namespace cua_s1_forms_manager_test {

namespace fs = std::filesystem;
using platform::ml::MLComputeUnits;

std::shared_ptr<platform::ml::MLModel> formsModel(const char* name) {
  return platform::ml::MLModel::load(testing::formsTestModelsFolder() / name, {});
}

std::string formsModelError(const char* name) {
  try {
    CuaS1FormsManager manager(formsModel(name));
  } catch (const CuaS1FormsError& error) {
    return error.what();
  }
  return "accepted";
}

const std::vector<std::string> formsCountries{"Country: Germany", "Country: France",
                                              "Country: Spain"};

TEST(CuaS1FormsManagerTest, ChoosesTheOptionTheModelPrefers) {
  CuaS1FormsManager manager(formsModel("good.mlmodelc"));
  const CuaS1FormsResult result = manager.classify("Country: France", formsCountries);
  EXPECT_EQ(result.selectedIndex, 1);
  EXPECT_EQ(result.selectedOption, "Country: France");
  ASSERT_EQ(result.probabilities.size(), 3u);
  EXPECT_GT(result.probabilities[1], result.probabilities[0]);
  EXPECT_NEAR(result.probabilities[0] + result.probabilities[1] + result.probabilities[2], 1.0,
              1e-6);
  EXPECT_NEAR(result.rawProbabilities[1], result.probabilities[1], 1e-5);
  EXPECT_FALSE(result.contextWasTruncated);
  EXPECT_TRUE(result.truncatedOptionIndices.empty());
}

TEST(CuaS1FormsManagerTest, ModelsOfAnotherInterfaceOrWithUntrustworthyOutputsAreRefused) {
  EXPECT_EQ(formsModelError("extra_input.mlmodelc"),
            "Invalid CUA-S1-FORMS model: Unexpected input names");
  EXPECT_EQ(formsModelError("flat_logits.mlmodelc"),
            "Invalid CUA-S1-FORMS model: Unexpected shape or type for logits");
  struct Case {
    const char* model;
    const char* message;
  };
  for (const Case& c : {Case{"nan_logits.mlmodelc", "Model outputs contain a nonfinite value"},
                        Case{"padded_mass.mlmodelc", "Padded options received probability mass"}}) {
    CuaS1FormsManager manager(formsModel(c.model));
    try {
      manager.classify("Country: Spain", formsCountries);
      ADD_FAILURE() << c.model;
    } catch (const CuaS1FormsError& error) {
      EXPECT_EQ(error, CuaS1FormsError::invalidOutput(c.message));
    }
  }
}

TEST(CuaS1FormsManagerTest, ACancelledCallDoesNoWork) {
  CuaS1FormsManager manager(formsModel("good.mlmodelc"));
  std::stop_source stop;
  stop.request_stop();
  EXPECT_THROW(manager.classify("", {}, stop.get_token()), platform::CancellationError);
}

TEST(CuaS1FormsManagerTest, LoadsLocalModelsByTheirExtension) {
  const fs::path folder = testing::formsTestModelsFolder();
  for (const std::string& url :
       {(folder / "good.mlmodelc").string(), "file://" + (folder / "good.mlpackage").string()}) {
    const auto manager = CuaS1FormsManager::load(url, MLComputeUnits::cpuOnly);
    EXPECT_EQ(manager->classify("Country: Spain", formsCountries).selectedIndex, 2) << url;
  }
  struct Case {
    std::string url;
    const char* message;
  };
  const Case refused[] = {
      {"https://example.org/good.mlpackage", "A local file URL is required"},
      {(folder / "good.MLPACKAGE").string(), "Expected a .mlpackage or .mlmodelc URL"},
      {(folder / "good.onnx").string(), "Expected a .mlpackage or .mlmodelc URL"},
  };
  for (const Case& c : refused) {
    try {
      CuaS1FormsManager::load(c.url, MLComputeUnits::cpuOnly);
      ADD_FAILURE() << c.url;
    } catch (const CuaS1FormsError& error) {
      EXPECT_EQ(error, CuaS1FormsError::invalidModel(c.message));
    }
  }
}

class CuaS1FormsDownloadTest : public testing::OfflineDownloadFixture {};

TEST_F(CuaS1FormsDownloadTest, TheHubsModelLoadsIntoTheGivenFolder) {
  publishFolder("CorvaneLabs/cua-s1-forms-coreml",
                testing::formsTestModelsFolder() / "good.mlmodelc",
                "cua_s1_forms_fp16_options32.mlmodelc");
  const auto manager =
      CuaS1FormsManager::downloadAndLoad(models() / "elsewhere", MLComputeUnits::cpuAndGPU);
  EXPECT_TRUE(fs::exists(models() / "elsewhere" / "cua-s1-forms" /
                         "cua_s1_forms_fp16_options32.mlmodelc" / "model.onnx"));
  EXPECT_EQ(manager->classify("Country: Germany", formsCountries).selectedIndex, 0);
}

}  // namespace cua_s1_forms_manager_test
}  // namespace corvane
