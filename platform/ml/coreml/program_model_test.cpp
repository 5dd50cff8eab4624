#include <gtest/gtest.h>

#include <cmath>
#include <fstream>
#include <string>
#include <vector>

#include "platform/json/json.h"
#include "platform/ml/ml_dictionary_feature_provider.h"
#include "platform/ml/ml_model.h"
#include "platform/ml/ml_model_error.h"
#include "platform/testing/temporary_folder.h"

namespace platform::ml::coreml {
namespace program_model_test {

namespace fs = std::filesystem;

fs::path programModels() { return SAYL_ML_PROGRAM_TEST_MODELS; }

// One operation case of tools/ml/make_program_test_models.py: a folder, its inputs and the
// outputs a numpy reference of the operation's definition gives.
struct OperationCase {
  std::string name;
  std::string folder;
  std::map<std::string, std::shared_ptr<MLMultiArray>> inputs;
  std::map<std::string, std::shared_ptr<MLMultiArray>> expected;
  double tolerance = 0;
  int predictions = 1;
};

void PrintTo(const OperationCase& operation, std::ostream* out) { *out << operation.name; }

std::shared_ptr<MLMultiArray> arrayFromFile(const json::JsonValue& entry) {
  std::vector<std::int64_t> shape;
  for (const auto& dimension : entry["shape"].elements()) shape.push_back(*dimension.asInt());
  if (shape.empty()) shape.push_back(1);
  const bool integers = entry["type"].asString() == "int32";
  auto array = MLMultiArray::create(
      shape, integers ? MLMultiArrayDataType::int32 : MLMultiArrayDataType::float32);
  std::ifstream in(programModels() / *entry["file"].asString(), std::ios::binary);
  in.read(static_cast<char*>(array->dataPointer()), array->count() * 4);
  return array;
}

std::vector<OperationCase> operationCases() {
  std::vector<OperationCase> cases;
  std::ifstream in(programModels() / "cases.json");
  const std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  if (text.empty()) return cases;
  const json::JsonDocument document = json::JsonDocument::parse(text);
  for (const auto& entry : document.root().elements()) {
    OperationCase operation;
    operation.name = *entry["name"].asString();
    operation.folder = *entry["folder"].asString();
    operation.tolerance = *entry["tolerance"].asDouble();
    operation.predictions = static_cast<int>(entry["predictions"].asInt().value_or(1));
    for (const auto& [name, input] : entry["inputs"].members()) {
      operation.inputs[name] = arrayFromFile(input);
    }
    for (const auto& [name, output] : entry["outputs"].members()) {
      operation.expected[name] = arrayFromFile(output);
    }
    cases.push_back(std::move(operation));
  }
  return cases;
}

class ProgramOperationTest : public ::testing::TestWithParam<OperationCase> {};

TEST_P(ProgramOperationTest, MatchesTheReference) {
  const OperationCase& operation = GetParam();
  const auto model = MLModel::load(programModels() / operation.folder);
  MLDictionaryFeatureProvider::Dictionary inputs;
  for (const auto& [name, array] : operation.inputs) inputs.emplace(name, MLFeatureValue(array));
  const MLDictionaryFeatureProvider provider(std::move(inputs));
  // A model with states runs its predictions on one state; the last one's outputs count.
  const auto state =
      model->modelDescription().stateDescriptions.empty() ? nullptr : model->makeState();
  std::shared_ptr<MLFeatureProvider> outputs;
  for (int i = 0; i < operation.predictions; ++i) {
    outputs = state ? model->prediction(provider, *state) : model->prediction(provider);
  }
  for (const auto& [name, expected] : operation.expected) {
    const auto value = outputs->featureValue(name);
    ASSERT_TRUE(value.has_value()) << name;
    const MLMultiArray& actual = *value->multiArrayValue();
    ASSERT_EQ(actual.count(), expected->count()) << name;
    for (std::int64_t i = 0; i < expected->count(); ++i) {
      const double want = expected->value(i);
      EXPECT_NEAR(actual.value(i), want, operation.tolerance * std::max(1.0, std::abs(want)))
          << name << "[" << i << "]";
    }
  }
}

INSTANTIATE_TEST_SUITE_P(Operations, ProgramOperationTest, ::testing::ValuesIn(operationCases()),
                         [](const auto& info) { return info.param.name; });

std::shared_ptr<MLMultiArray> floatArray(std::vector<std::int64_t> shape,
                                         const std::vector<double>& values) {
  auto array = MLMultiArray::create(std::move(shape), MLMultiArrayDataType::float32);
  for (std::size_t i = 0; i < values.size(); ++i) {
    array->setValue(static_cast<std::int64_t>(i), values[i]);
  }
  return array;
}

std::vector<double> valuesOf(const MLFeatureProvider& provider, const std::string& name) {
  const auto array = provider.featureValue(name)->multiArrayValue();
  std::vector<double> values;
  for (std::int64_t i = 0; i < array->count(); ++i) values.push_back(array->value(i));
  return values;
}

TEST(ProgramModelTest, StateCarriesWrittenValuesFromOnePredictionToTheNext) {
  const auto model = MLModel::load(programModels() / "Accumulator.mlmodelc");
  const auto& description = model->modelDescription();
  ASSERT_EQ(description.stateDescriptions.size(), 1U);
  EXPECT_EQ(description.stateDescriptions[0].name, "total");
  ASSERT_EQ(description.inputDescriptions.size(), 1U);
  EXPECT_EQ(description.inputDescriptions[0].name, "x");

  const auto state = model->makeState();
  const MLDictionaryFeatureProvider input(
      {{"x", MLFeatureValue(floatArray({1, 4}, {1, 2, 3, 4}))}});
  EXPECT_EQ(valuesOf(*model->prediction(input, *state), "y"), (std::vector<double>{2, 4, 6, 8}));
  EXPECT_EQ(valuesOf(*model->prediction(input, *state), "y"), (std::vector<double>{4, 8, 12, 16}));
  // A new state starts again from zeros.
  const auto fresh = model->makeState();
  EXPECT_EQ(valuesOf(*model->prediction(input, *fresh), "y"), (std::vector<double>{2, 4, 6, 8}));
}

TEST(ProgramModelTest, AKeyCacheFillsThroughTheStateAtEachPosition) {
  const auto model = MLModel::load(programModels() / "KeyCache.mlmodelc");
  const auto state = model->makeState();
  std::vector<double> keys(8, 0);
  for (int position = 0; position < 4; ++position) {
    auto at = MLMultiArray::create({1}, MLMultiArrayDataType::int32);
    at->setValue(0, position);
    const double key = 10 * (position + 1);
    const MLDictionaryFeatureProvider input(
        {{"key", MLFeatureValue(floatArray({1, 1, 2}, {key, key + 1}))},
         {"position", MLFeatureValue(at)}});
    keys[2 * position] = key;
    keys[2 * position + 1] = key + 1;
    EXPECT_EQ(valuesOf(*model->prediction(input, *state), "all_keys"), keys) << position;
  }
}

TEST(ProgramModelTest, FunctionsLoadByNameAndTheDefaultIsTheDescribedOne) {
  const fs::path folder = programModels() / "TwoFunctions.mlmodelc";
  const MLDictionaryFeatureProvider input(
      {{"x", MLFeatureValue(floatArray({2, 3}, {1, 1, 1, 2, 2, 2}))}});
  struct Expectation {
    std::optional<std::string> function;
    std::vector<double> y;
  };
  for (const auto& [function, y] : std::vector<Expectation>{
           {std::nullopt, {1, 2, 3, 2, 4, 6}},
           {"times", {1, 2, 3, 2, 4, 6}},
           {"plus", {2, 3, 4, 3, 4, 5}},
       }) {
    MLModelConfiguration configuration;
    configuration.functionName = function;
    const auto model = MLModel::load(folder, configuration);
    EXPECT_EQ(valuesOf(*model->prediction(input), "y"), y) << function.value_or("default");
    EXPECT_EQ(model->modelDescription().metadata.creatorDefined.at("kind"), "test");
  }
  MLModelConfiguration unknown;
  unknown.functionName = "divide";
  EXPECT_THROW(MLModel::load(folder, unknown), MLModelError);
}

TEST(ProgramModelTest, AContainerDescriptionItCannotReadGivesWayToTheMetadata) {
  const auto model = MLModel::load(programModels() / "UnreadableDescription.mlmodelc");
  ASSERT_EQ(model->modelDescription().inputDescriptions.size(), 1U);
  EXPECT_EQ(model->modelDescription().inputDescriptions[0].name, "x");
  const MLDictionaryFeatureProvider input({{"x", MLFeatureValue(floatArray({2}, {-1, 3}))}});
  EXPECT_EQ(valuesOf(*model->prediction(input), "y"), (std::vector<double>{0, 3}));
}

TEST(ProgramModelTest, RefusesWhatItCannotRunWithAClearError) {
  struct Refusal {
    const char* folder;
    MLModelErrorKind kind;
    const char* says;
  };
  for (const Refusal& refusal : {
           Refusal{"UnsupportedOperation.mlmodelc", MLModelErrorKind::customLayer,
                   "non_maximum_suppression"},
           Refusal{"ControlFlowHistogram.mlmodelc", MLModelErrorKind::customLayer,
                   "control-flow operation while_loop"},
           Refusal{"ControlFlowBlock.mlmodelc", MLModelErrorKind::customLayer,
                   "line 4 holds a control-flow block (cond)"},
           Refusal{"PackedPalette.mlmodelc", MLModelErrorKind::io,
                   "older single-table form with packed indices is not supported"},
           Refusal{"NeuralNetwork.mlmodelc", MLModelErrorKind::io, "not an ML Program"},
           Refusal{"Pipeline.mlmodelc", MLModelErrorKind::io, "MLModelType_pipeline"},
           Refusal{"BrokenProgram.mlmodelc", MLModelErrorKind::io, "line 5"},
           Refusal{"WeightPastEnd.mlmodelc", MLModelErrorKind::io, "no blob at offset 4096"},
           Refusal{"WeightOutsideFolder.mlmodelc", MLModelErrorKind::io, "leaves the model folder"},
       }) {
    try {
      MLModel::load(programModels() / refusal.folder);
      ADD_FAILURE() << refusal.folder << " loaded";
    } catch (const MLModelError& error) {
      EXPECT_EQ(error.kind(), refusal.kind) << refusal.folder << ": " << error.what();
      EXPECT_NE(std::string(error.what()).find(refusal.says), std::string::npos)
          << refusal.folder << ": " << error.what();
    }
  }
}

TEST(ProgramModelTest, APredictionTheRuntimeRefusesSaysWhyWithoutTheRuntimesSources) {
  const auto model = MLModel::load(programModels() / "ReshapeMismatch.mlmodelc");
  const MLDictionaryFeatureProvider input({{"x", MLFeatureValue(floatArray({1, 3}, {1, 2, 3}))}});
  try {
    model->prediction(input);
    ADD_FAILURE() << "a reshape of 3 elements into rows of 4 ran";
  } catch (const MLModelError& error) {
    const std::string text = error.what();
    EXPECT_NE(text.find("cannot be reshaped to the requested shape"), std::string::npos) << text;
    EXPECT_EQ(text.find("onnxruntime_src"), std::string::npos) << text;
  }
}

// A hub folder is outside data: a link in it must not lead the loader to a file elsewhere.
TEST(ProgramModelTest, RefusesLinksLeadingOutOfTheModelFolder) {
  struct Link {
    const char* replaced;  // a file or folder of the model, made a link to a copy
    bool outside;          // the copy lies outside the model folder
  };
  for (const Link& link : {
           Link{"model.mil", true},
           Link{"weights", true},
           Link{"weights/weight.bin", true},
           Link{"weights/weight.bin", false},
       }) {
    const platform::testing::TemporaryFolder root;
    const fs::path folder = root / "Model.mlmodelc";
    fs::copy(programModels() / "PrintedTwoFunctions.mlmodelc", folder, fs::copy_options::recursive);
    const fs::path original = folder / link.replaced;
    const fs::path copy = link.outside ? root / "elsewhere" : folder / "kept" / "elsewhere";
    fs::create_directories(copy.parent_path());
    fs::copy(original, copy, fs::copy_options::recursive);
    fs::remove_all(original);
    fs::is_directory(copy) ? fs::create_directory_symlink(copy, original)
                           : fs::create_symlink(copy, original);
    if (!link.outside) {
      EXPECT_NO_THROW(MLModel::load(folder)) << link.replaced;
      continue;
    }
    try {
      MLModel::load(folder);
      ADD_FAILURE() << link.replaced << " loaded through a link out of the folder";
    } catch (const MLModelError& error) {
      EXPECT_EQ(error.kind(), MLModelErrorKind::io) << error.what();
      EXPECT_NE(std::string(error.what()).find("from outside its folder"), std::string::npos)
          << link.replaced << ": " << error.what();
    }
  }
}

}  // namespace program_model_test
}  // namespace platform::ml::coreml
