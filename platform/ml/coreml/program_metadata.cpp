#include "platform/ml/coreml/program_metadata.h"

#include <charconv>
#include <optional>

#include "platform/json/json.h"
#include "platform/ml/ml_model_error.h"

namespace platform::ml::coreml {
namespace {

using json::JsonValue;

[[noreturn]] void failProgramMetadata(const std::string& origin, const std::string& what) {
  throw MLModelError(MLModelErrorKind::io, "Invalid model description " + origin + ": " + what);
}

// The integers of a text like "[1, 80, 3000]" or "[[1, 4], [4, -1]]", in order.
std::vector<std::int64_t> integersInText(std::string_view text, const std::string& origin) {
  std::vector<std::int64_t> values;
  std::size_t at = 0;
  while (at < text.size()) {
    const char c = text[at];
    if (c == '-' || (c >= '0' && c <= '9')) {
      std::int64_t value = 0;
      const auto [end, error] = std::from_chars(text.data() + at, text.data() + text.size(), value);
      if (error != std::errc()) failProgramMetadata(origin, "a size that cannot be read");
      values.push_back(value);
      at = static_cast<std::size_t>(end - text.data());
    } else if (c == '[' || c == ']' || c == ',' || c == ' ') {
      ++at;
    } else {
      failProgramMetadata(origin, "a shape that cannot be read: " + std::string(text));
    }
  }
  return values;
}

CompiledModelManifest::Feature programFeature(const JsonValue& entry, const std::string& origin) {
  CompiledModelManifest::Feature feature;
  const auto name = entry["name"].asString();
  if (!name || name->empty()) failProgramMetadata(origin, "a feature without a name");
  feature.name = *name;
  const std::string type = entry["type"].asString().value_or("MultiArray");
  if (type != "MultiArray" && type != "State") {
    throw MLModelError(MLModelErrorKind::io, "The model's feature " + feature.name +
                                                 " is of type " + type +
                                                 "; only multi-arrays are supported here");
  }
  // A rank-0 feature is handed over as one element, which is what the graph says already.
  if (const auto shape = entry["shape"].asString()) {
    if (auto sizes = integersInText(*shape, origin); !sizes.empty())
      feature.shape = std::move(sizes);
  }
  if (const auto ranges = entry["shapeRange"].asString()) {
    const auto bounds = integersInText(*ranges, origin);
    if (bounds.size() % 2 != 0) failProgramMetadata(origin, "odd size ranges of " + feature.name);
    for (std::size_t i = 0; i < bounds.size(); i += 2) {
      feature.shapeRange.push_back(MLSizeRange{bounds[i], bounds[i + 1]});
    }
  }
  feature.isOptional = entry["isOptional"].asString() == std::optional<std::string>("1");
  return feature;
}

std::vector<CompiledModelManifest::Feature> programFeatures(const JsonValue& schema,
                                                            const std::string& origin) {
  std::vector<CompiledModelManifest::Feature> features;
  for (const JsonValue& entry : schema.elements())
    features.push_back(programFeature(entry, origin));
  return features;
}

// One function's part of the description, from an entry of "functions" or the top level.
void readProgramFunction(const JsonValue& from, const std::string& name, ProgramMetadata& into,
                         const std::string& origin) {
  CompiledModelManifest::Function function;
  function.file.clear();
  function.inputs = programFeatures(from["inputSchema"], origin);
  function.outputs = programFeatures(from["outputSchema"], origin);
  for (const auto& state : programFeatures(from["stateSchema"], origin)) {
    function.states.push_back({state.name, state.name, stateOutputName(state.name)});
  }
  std::vector<std::string>& operations = into.operationTypes[name];
  for (const auto& [key, count] : from["mlProgramOperationTypeHistogram"].members()) {
    operations.push_back(key);
  }
  if (!into.description.functions.emplace(name, std::move(function)).second) {
    failProgramMetadata(origin, "the function " + name + " is described twice");
  }
}

}  // namespace

std::string stateOutputName(const std::string& name) { return name + "__next"; }

ProgramMetadata ProgramMetadata::parse(std::string_view text, const std::string& origin) {
  std::optional<json::JsonDocument> document;
  try {
    document.emplace(json::JsonDocument::parse(text));
  } catch (const json::JsonError& error) {
    failProgramMetadata(origin, error.what());
  }
  JsonValue root = document->root();
  if (root.isArray()) root = root[std::size_t{0}];
  if (!root.isObject()) failProgramMetadata(origin, "not a model description");

  const std::string modelType = root["modelType"]["name"].asString().value_or("");
  if (!modelType.empty() && modelType != "MLModelType_mlProgram") {
    throw MLModelError(MLModelErrorKind::io, "The model " + origin + " is a " + modelType +
                                                 "; only ML Programs run here");
  }

  ProgramMetadata metadata;
  const JsonValue functions = root["functions"];
  if (functions.isArray() && functions.size() > 0) {
    for (const JsonValue& function : functions.elements()) {
      const auto name = function["name"].asString();
      if (!name || name->empty()) failProgramMetadata(origin, "a function without a name");
      readProgramFunction(function, *name, metadata, origin);
    }
    metadata.description.defaultFunctionName = root["defaultFunctionName"].asString().value_or(
        metadata.description.functions.begin()->first);
    if (!metadata.description.functions.contains(metadata.description.defaultFunctionName)) {
      failProgramMetadata(origin, "the default function is not described");
    }
  } else {
    readProgramFunction(root, metadata.description.defaultFunctionName, metadata, origin);
  }

  MLModelMetadata& about = metadata.description.metadata;
  about.author = root["author"].asString().value_or("");
  about.license = root["license"].asString().value_or("");
  about.description = root["shortDescription"].asString().value_or("");
  about.versionString = root["version"].asString().value_or("");
  for (const auto& [key, value] : root["userDefinedMetadata"].members()) {
    if (const auto text = value.asString()) about.creatorDefined[key] = *text;
  }
  return metadata;
}

}  // namespace platform::ml::coreml
