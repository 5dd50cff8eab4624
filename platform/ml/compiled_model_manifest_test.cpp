#include "platform/ml/compiled_model_manifest.h"

#include <filesystem>
#include <random>
#include <string>

#include <gtest/gtest.h>

#include "platform/ml/ml_model_error.h"

namespace platform::ml {
namespace {

TEST(CompiledModelManifestTest, ASingleFunctionDescriptionIsTheDefaultFunction) {
  const auto manifest = CompiledModelManifest::parse(R"({
      "metadata": {"author": "A", "license": "MIT", "creatorDefined": {"k": "v", "n": 3}},
      "inputs": [{"name": "audio", "shape": [1, -1], "enumeratedShapes": [[1, 16]],
                  "optional": true}],
      "outputs": [{"name": "mel", "shapeRange": [[1, 1], [80, 80], [1, -1]]}],
      "states": [{"name": "h", "output": "h_out"}]})",
                                                     "test");
  EXPECT_EQ(manifest.defaultFunctionName, "main");
  const auto& function = manifest.function(std::nullopt);
  EXPECT_EQ(function.file, "model.onnx");
  ASSERT_EQ(function.inputs.size(), 1u);
  EXPECT_EQ(function.inputs[0].shape, (std::vector<std::int64_t>{1, -1}));
  EXPECT_EQ(function.inputs[0].enumeratedShapes, (std::vector<std::vector<std::int64_t>>{{1, 16}}));
  EXPECT_EQ(function.inputs[0].isOptional, true);
  EXPECT_EQ(function.outputs[0].shapeRange, (std::vector<MLSizeRange>{{1, 1}, {80, 80}, {1, -1}}));
  ASSERT_EQ(function.states.size(), 1u);
  EXPECT_EQ(function.states[0].input, "h");  // the state's own name when not given
  EXPECT_EQ(function.states[0].output, "h_out");
  EXPECT_EQ(manifest.metadata.author, "A");
  EXPECT_EQ(manifest.metadata.creatorDefined.at("k"), "v");
  EXPECT_EQ(manifest.metadata.creatorDefined.at("n"), "3");
}

TEST(CompiledModelManifestTest, MultifunctionModelsNameTheirFiles) {
  const auto manifest = CompiledModelManifest::parse(R"({
      "defaultFunctionName": "generate",
      "functions": {"generate": {}, "prefill": {}, "step": {"file": "parts/step.onnx"}}})",
                                                     "test");
  EXPECT_EQ(manifest.function(std::nullopt).file, "model.onnx");
  EXPECT_EQ(manifest.function("prefill").file, "prefill.onnx");
  EXPECT_EQ(manifest.function("step").file, "parts/step.onnx");
  EXPECT_THROW(manifest.function("decode"), MLModelError);
}

TEST(CompiledModelManifestTest, RefusesDescriptionsThatAreWrongOrLeaveTheFolder) {
  const char* cases[] = {
      "not json",
      "[]",
      R"({"file": "/etc/passwd"})",
      R"({"file": "../model.onnx"})",
      R"({"file": "a/../../model.onnx"})",
      R"({"inputs": [{"shape": [1]}]})",
      R"({"inputs": [{"name": "x", "shape": [1, -2]}]})",
      R"({"inputs": [{"name": "x", "shapeRange": [[4, 2]]}]})",
      R"({"states": [{"name": "h"}]})",
      R"({"functions": {"a": {}}})",
      R"({"defaultFunctionName": "b", "functions": {"a": {}}})",
      R"({"file": "..\u0000/model.onnx"})",
      R"({"defaultFunctionName": "a", "functions": {"a": {}, "../../../outside": {}}})",
      R"({"defaultFunctionName": "a", "functions": {"a": {}, "/tmp/outside": {}}})",
      R"({"defaultFunctionName": "a", "functions": {"a": {}, "..\u0000": {}}})",
  };
  for (const char* text : cases) {
    SCOPED_TRACE(text);
    try {
      CompiledModelManifest::parse(text, "test");
      ADD_FAILURE() << "accepted";
    } catch (const MLModelError& error) {
      EXPECT_EQ(error.kind(), MLModelErrorKind::io);
    }
  }
}

TEST(CompiledModelManifestTest, ADescriptionThatCannotBeReadIsAnInputOutputError) {
  const std::filesystem::path folder = std::filesystem::temp_directory_path();
  for (const std::filesystem::path& file :
       {folder, folder / ("sayl-missing-" + std::to_string(std::random_device{}()) + ".bin")}) {
    try {
      CompiledModelManifest::read(file);
      ADD_FAILURE() << "read " << file;
    } catch (const MLModelError& error) {
      EXPECT_EQ(error.kind(), MLModelErrorKind::io);
      EXPECT_EQ(std::string(error.what()), "Cannot read model description " + file.string());
    }
  }
}

}  // namespace
}  // namespace platform::ml
