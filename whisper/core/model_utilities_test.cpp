#include "whisper/core/model_utilities.h"

#include <gtest/gtest.h>

#include <fstream>

#include "platform/ml/ml_model.h"
#include "platform/ml/testing/scripted_features.h"
#include "platform/ml/testing/scripted_model.h"
#include "platform/testing/temporary_folder.h"

namespace model_utilities_test {
namespace {

namespace ModelUtilities = ferrowind::ModelUtilities;
namespace fs = std::filesystem;
using platform::ml::MLModelDescription;
using platform::ml::MLMultiArrayDataType;
using platform::ml::testing::multiArrayFeature;

void makePackage(const fs::path& package) {
  fs::create_directories(package / "Data/com.apple.CoreML");
  std::ofstream(package / "Data/com.apple.CoreML/model.mlmodel") << "x";
}

TEST(ModelUtilities, ModelUrlPrefersTheCompiledBundleAndFallsBackToIt) {
  platform::testing::TemporaryFolder folder;
  const fs::path root = folder.path();
  EXPECT_EQ(ModelUtilities::modelURL(root, "Encoder"), root / "Encoder.mlmodelc");

  makePackage(root / "Encoder.mlpackage");
  EXPECT_EQ(ModelUtilities::modelURL(root, "Encoder"),
            root / "Encoder.mlpackage/Data/com.apple.CoreML/model.mlmodel");

  fs::create_directories(root / "Encoder.mlmodelc");
  EXPECT_EQ(ModelUtilities::modelURL(root, "Encoder"), root / "Encoder.mlmodelc");
}

TEST(ModelUtilities, SubfolderSearchFindsOnlyCompiledBundles) {
  platform::testing::TemporaryFolder folder;
  const fs::path root = folder.path();
  makePackage(root / "a/b/Decoder.mlpackage");
  EXPECT_EQ(ModelUtilities::findModelURL(root, "Decoder", true), root / "Decoder.mlmodelc");

  fs::create_directories(root / "a/b/Decoder.mlmodelc");
  EXPECT_EQ(ModelUtilities::findModelURL(root, "Decoder", true), root / "a/b/Decoder.mlmodelc");
  EXPECT_EQ(ModelUtilities::findModelURL(root, "Decoder", false), root / "Decoder.mlmodelc");
  EXPECT_EQ(ModelUtilities::findModelURL(root / "missing", "Decoder", true),
            root / "missing/Decoder.mlmodelc");
}

TEST(ModelUtilities, FirstModelUrlTakesACompiledModelBeforeAPackage) {
  platform::testing::TemporaryFolder folder;
  const fs::path root = folder.path();
  EXPECT_EQ(ModelUtilities::firstModelURL(root), std::nullopt);
  EXPECT_EQ(ModelUtilities::firstModelURL(root / "missing"), std::nullopt);

  makePackage(root / "A.mlpackage");
  EXPECT_EQ(ModelUtilities::firstModelURL(root),
            root / "A.mlpackage/Data/com.apple.CoreML/model.mlmodel");
  fs::create_directories(root / "Z.mlmodelc");
  EXPECT_EQ(ModelUtilities::firstModelURL(root), root / "Z.mlmodelc");
}

TEST(ModelUtilities, DimensionsComeFromTheDeclaredShapes) {
  MLModelDescription description;
  description.inputDescriptions = {
      multiArrayFeature("key_cache", {1, 384, 1, 224}, MLMultiArrayDataType::float16)};
  description.outputDescriptions = {
      multiArrayFeature("logits", {1, 1, 51865}, MLMultiArrayDataType::float16)};
  platform::ml::testing::ScriptedModel scripted(
      "/scripted/Decoder.mlmodelc", description,
      [](const auto&, auto*) { return platform::ml::testing::ScriptedOutputs{}; });
  const auto model = platform::ml::MLModel::load("/scripted/Decoder.mlmodelc");

  struct Case {
    bool input;
    const char* name;
    std::int64_t position;
    std::optional<std::int64_t> expected;
  };
  const Case cases[] = {
      {true, "key_cache", 1, 384}, {true, "key_cache", 3, 224}, {false, "logits", 2, 51865},
      {true, "key_cache", 4, {}},  {true, "key_cache", -1, {}}, {true, "logits", 2, {}},
      {false, "key_cache", 1, {}}, {true, "Key_cache", 1, {}},
  };
  for (const Case& c : cases) {
    const auto found = c.input ? ModelUtilities::inputDimension(model, c.name, c.position)
                               : ModelUtilities::outputDimension(model, c.name, c.position);
    EXPECT_EQ(found, c.expected) << c.name << " " << c.position;
  }
  EXPECT_EQ(ModelUtilities::inputDimension(nullptr, "key_cache", 1), std::nullopt);
}

}  // namespace
}  // namespace model_utilities_test
