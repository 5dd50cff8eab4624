#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "platform/ml/ml_dictionary_feature_provider.h"
#include "platform/ml/ml_model.h"
#include "platform/ml/ml_model_error.h"

namespace platform::ml::coreml {
namespace program_package_test {

namespace fs = std::filesystem;

fs::path packages() { return SAYL_ML_PROGRAM_TEST_MODELS; }

std::vector<float> floatsOf(const fs::path& file, std::size_t count) {
  std::vector<float> values(count);
  std::ifstream in(file, std::ios::binary);
  in.read(reinterpret_cast<char*>(values.data()),
          static_cast<std::streamsize>(count * sizeof(float)));
  return values;
}

std::shared_ptr<MLMultiArray> arrayOf(const std::vector<std::int64_t>& shape,
                                      const std::vector<float>& values) {
  auto array = MLMultiArray::create(shape, MLMultiArrayDataType::float32);
  std::copy(values.begin(), values.end(), static_cast<float*>(array->dataPointer()));
  return array;
}

std::vector<float> outputOf(const MLFeatureProvider& output, const std::string& name) {
  const auto array = output.featureValue(name)->multiArrayValue();
  const auto* data = static_cast<const float*>(array->dataPointer());
  return {data, data + array->count()};
}

// Removes the compiled folder's private parent when the test ends.
struct CompiledFolder {
  explicit CompiledFolder(fs::path compiled) : path(std::move(compiled)) {}
  ~CompiledFolder() {
    std::error_code ignored;
    fs::remove_all(path.parent_path(), ignored);
  }
  fs::path path;
};

TEST(ProgramPackageTest, CompilesIntoAFolderThatLoadsAndComputesAsTheReference) {
  const CompiledFolder compiled(MLModel::compileModel(packages() / "Scaled.mlpackage"));
  EXPECT_EQ(compiled.path.filename(), "Scaled.mlmodelc");
  for (const char* file : {"model.mil", "coremldata.bin", "metadata.json", "weights/weight.bin"}) {
    EXPECT_TRUE(fs::is_regular_file(compiled.path / file)) << file;
  }

  const auto model = MLModel::load(compiled.path);
  // The description comes from the model description the container carries.
  const MLModelDescription& description = model->modelDescription();
  ASSERT_NE(description.input("x"), nullptr);
  ASSERT_NE(description.output("y"), nullptr);
  EXPECT_EQ(description.metadata.author, "Sayl tests");
  EXPECT_EQ(description.metadata.creatorDefined.at("kind"), "package");

  const auto x = floatsOf(packages() / "Scaled.x.bin", 4);
  const auto expected = floatsOf(packages() / "Scaled.y.bin", 8);
  const std::map<std::string, std::shared_ptr<MLMultiArray>> input{{"x", arrayOf({1, 4}, x)}};
  const auto output = model->prediction(MLDictionaryFeatureProvider(input));
  const auto y = outputOf(*output, "y");
  ASSERT_EQ(y.size(), expected.size());
  for (std::size_t i = 0; i < y.size(); ++i) EXPECT_NEAR(y[i], expected[i], 1e-5) << i;
}

TEST(ProgramPackageTest, EachFunctionOfAPackageLoadsByName) {
  const CompiledFolder compiled(MLModel::compileModel(packages() / "TwoWays.mlpackage"));
  const MLDictionaryFeatureProvider input(
      std::map<std::string, std::shared_ptr<MLMultiArray>>{{"x", arrayOf({2}, {4.0F, -8.0F})}});
  for (const auto& [function, y] :
       std::vector<std::pair<std::optional<std::string>, std::vector<float>>>{
           {std::nullopt, {2.0F, -4.0F}},
           {"halve", {2.0F, -4.0F}},
           {"double", {8.0F, -16.0F}},
       }) {
    MLModelConfiguration configuration;
    configuration.functionName = function;
    EXPECT_EQ(outputOf(*MLModel::load(compiled.path, configuration)->prediction(input), "y"), y)
        << function.value_or("default");
  }
}

TEST(ProgramPackageTest, AStateOfAPackageCarriesFromOnePredictionToTheNext) {
  const CompiledFolder compiled(MLModel::compileModel(packages() / "Running.mlpackage"));
  const auto model = MLModel::load(compiled.path);
  ASSERT_EQ(model->modelDescription().stateDescriptions.size(), 1U);
  EXPECT_EQ(model->modelDescription().stateDescriptions[0].name, "total");
  const auto state = model->makeState();
  const MLDictionaryFeatureProvider input(std::map<std::string, std::shared_ptr<MLMultiArray>>{
      {"x", arrayOf({1, 3}, {1.0F, -2.0F, 0.5F})}});
  EXPECT_EQ(outputOf(*model->prediction(input, *state), "y"), (std::vector<float>{10, -20, 5}));
  EXPECT_EQ(outputOf(*model->prediction(input, *state), "y"), (std::vector<float>{20, -40, 10}));
}

TEST(ProgramPackageTest, RefusesWhatItCannotCompileWithAClearError) {
  struct Refusal {
    const char* package;
    MLModelErrorKind kind;
    const char* says;
  };
  for (const Refusal& refusal : {
           Refusal{"NeuralNetworkPackage.mlpackage", MLModelErrorKind::io,
                   "the older NeuralNetwork format"},
           Refusal{"ControlFlowPackage.mlpackage", MLModelErrorKind::customLayer,
                   "control flow is not supported"},
           Refusal{"WeightOutsidePackage.mlpackage", MLModelErrorKind::io, "leaves the package"},
           Refusal{"RootOutsidePackage.mlpackage", MLModelErrorKind::io,
                   "root model's path leaves the package"},
           Refusal{"BrokenDescriptionPackage.mlpackage", MLModelErrorKind::io, "runs past the end"},
           Refusal{"FeaturelessPackage.mlpackage", MLModelErrorKind::io,
                   "its model description names no feature"},
           Refusal{"OutOfRangeConstantPackage.mlpackage", MLModelErrorKind::io,
                   "a constant whose values do not fit its element type"},
       }) {
    try {
      const CompiledFolder compiled(MLModel::compileModel(packages() / refusal.package));
      ADD_FAILURE() << refusal.package << " compiled";
    } catch (const MLModelError& error) {
      EXPECT_EQ(error.kind(), refusal.kind) << refusal.package << ": " << error.what();
      EXPECT_NE(std::string(error.what()).find(refusal.says), std::string::npos)
          << refusal.package << ": " << error.what();
    }
  }
}

}  // namespace program_package_test
}  // namespace platform::ml::coreml
