#pragma once

#include <cstdint>
#include <filesystem>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/ml/ml_model_description.h"

namespace platform::ml {

// Our description of a model folder, stored as JSON in "coremldata.bin" (compiled folder) or
// "Manifest.json" (package). It names the ONNX file of each function and adds what an ONNX
// graph does not say: default shapes and allowed shapes of flexible features, the pairs of
// graph inputs and outputs that form the model's state, and metadata.
//
//   {"metadata": {"author": "...", "description": "...", "license": "...", "version": "...",
//                 "creatorDefined": {"key": "value"}},
//    "inputs": [{"name": "x", "shape": [1, 80, -1], "enumeratedShapes": [[1, 80, 100]],
//                "shapeRange": [[1, 1], [80, 80], [1, -1]], "optional": false}],
//    "outputs": [...],
//    "states": [{"name": "k_cache", "input": "k_cache_in", "output": "k_cache_out"}],
//    "file": "model.onnx"}
//
// A multifunction model puts the per-function keys ("file", "inputs", "outputs", "states")
// under "functions": {"name": {...}} and names its "defaultFunctionName"; the default
// function's file is "model.onnx".
struct CompiledModelManifest {
  struct Feature {
    std::string name;
    std::optional<std::vector<std::int64_t>> shape;
    std::vector<std::vector<std::int64_t>> enumeratedShapes;
    std::vector<MLSizeRange> shapeRange;
    std::optional<bool> isOptional;
  };
  struct StatePair {
    std::string name;
    std::string input;
    std::string output;
  };
  struct Function {
    std::string file = "model.onnx";
    std::vector<Feature> inputs;
    std::vector<Feature> outputs;
    std::vector<StatePair> states;
  };

  static constexpr std::string_view kCompiledFileName = "coremldata.bin";
  static constexpr std::string_view kPackageFileName = "Manifest.json";
  static constexpr std::string_view kDefaultFunctionName = "main";

  std::map<std::string, Function> functions;
  std::string defaultFunctionName = std::string(kDefaultFunctionName);
  MLModelMetadata metadata;

  // Throws MLModelError(io) for text that is not such a description, or for a function file
  // that is not a plain relative path inside the folder.
  static CompiledModelManifest parse(std::string_view json, const std::string& origin);
  static CompiledModelManifest read(const std::filesystem::path& file);

  // The named function, or the default one. Throws MLModelError(generic) for an unknown name.
  const Function& function(const std::optional<std::string>& name) const;
  const std::string& functionNameOrDefault(const std::optional<std::string>& name) const;
};

}  // namespace platform::ml
