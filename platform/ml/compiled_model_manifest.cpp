#include "platform/ml/compiled_model_manifest.h"

#include <algorithm>
#include <optional>

#include "platform/files/read_file.h"
#include "platform/json/json.h"
#include "platform/json/json_arrays.h"
#include "platform/ml/ml_model_error.h"

namespace platform::ml {
namespace {

using json::JsonValue;

[[noreturn]] void fail(const std::string& origin, const std::string& reason) {
  throw MLModelError(MLModelErrorKind::io, "Invalid model description " + origin + ": " + reason);
}

std::vector<std::int64_t> readShape(const JsonValue& value, const std::string& origin,
                                    const std::string& what) {
  if (!value.isArray()) fail(origin, what + " is not a list of numbers");
  auto shape = platform::json::integerElements(value);
  if (!shape || std::any_of(shape->begin(), shape->end(), [](std::int64_t d) { return d < -1; })) {
    fail(origin, what + " holds an invalid dimension");
  }
  return std::move(*shape);
}

std::string readName(const JsonValue& value, const std::string& origin, const std::string& what) {
  const auto name = value.asString();
  if (!name || name->empty()) fail(origin, what + " has no name");
  return *name;
}

CompiledModelManifest::Feature readFeature(const JsonValue& value, const std::string& origin) {
  if (!value.isObject()) fail(origin, "a feature entry is not an object");
  CompiledModelManifest::Feature feature;
  feature.name = readName(value["name"], origin, "a feature");
  const std::string what = "feature " + feature.name;
  if (!value["shape"].isAbsent()) feature.shape = readShape(value["shape"], origin, what);
  for (const JsonValue& shape : value["enumeratedShapes"].elements()) {
    feature.enumeratedShapes.push_back(readShape(shape, origin, what));
  }
  for (const JsonValue& range : value["shapeRange"].elements()) {
    const auto bounds = readShape(range, origin, what);
    if (bounds.size() != 2 || bounds[0] < 0 || (bounds[1] != -1 && bounds[1] < bounds[0])) {
      fail(origin, what + " has an invalid size range");
    }
    feature.shapeRange.push_back(MLSizeRange{bounds[0], bounds[1]});
  }
  if (const auto optional = value["optional"].asBool()) feature.isOptional = *optional;
  return feature;
}

// A function file must stay inside the model folder: a relative path of plain names. The
// loader reads it and the compiler writes it, whether the description names it or it comes from
// the function's name.
std::string checkedFile(std::string file, const std::string& origin) {
  const std::filesystem::path path(file);
  bool outside = path.is_absolute() || file.find('\0') != std::string::npos;
  for (const auto& part : path) {
    if (part == ".." || part == ".") outside = true;
  }
  if (outside) fail(origin, "function file " + file + " lies outside the model folder");
  return file;
}

std::string readFile(const JsonValue& value, const std::string& origin) {
  const auto file = value.asString();
  if (!file || file->empty()) fail(origin, "a function has no file name");
  return checkedFile(*file, origin);
}

CompiledModelManifest::Function readFunction(const JsonValue& value, const std::string& origin,
                                             std::string defaultFile) {
  CompiledModelManifest::Function function;
  function.file = value["file"].isAbsent() ? checkedFile(std::move(defaultFile), origin)
                                           : readFile(value["file"], origin);
  for (const JsonValue& input : value["inputs"].elements()) {
    function.inputs.push_back(readFeature(input, origin));
  }
  for (const JsonValue& output : value["outputs"].elements()) {
    function.outputs.push_back(readFeature(output, origin));
  }
  for (const JsonValue& state : value["states"].elements()) {
    CompiledModelManifest::StatePair pair;
    pair.name = readName(state["name"], origin, "a state");
    pair.input = state["input"].asString().value_or(pair.name);
    pair.output = readName(state["output"], origin, "state " + pair.name + "'s output");
    function.states.push_back(std::move(pair));
  }
  return function;
}

MLModelMetadata readMetadata(const JsonValue& value) {
  MLModelMetadata metadata;
  metadata.description = value["description"].asString().value_or("");
  metadata.author = value["author"].asString().value_or("");
  metadata.license = value["license"].asString().value_or("");
  metadata.versionString = value["version"].asString().value_or("");
  for (const auto& [key, entry] : value["creatorDefined"].members()) {
    metadata.creatorDefined[key] = entry.asString().value_or(entry.serialize());
  }
  return metadata;
}

}  // namespace

CompiledModelManifest CompiledModelManifest::parse(std::string_view text,
                                                   const std::string& origin) {
  json::JsonDocument document = [&] {
    try {
      return json::JsonDocument::parse(text);
    } catch (const json::JsonError& error) {
      fail(origin, error.what());
    }
  }();
  const JsonValue root = document.root();
  if (!root.isObject()) fail(origin, "the top level is not an object");

  CompiledModelManifest manifest;
  manifest.metadata = readMetadata(root["metadata"]);
  if (root["functions"].isAbsent()) {
    manifest.functions.emplace(manifest.defaultFunctionName,
                               readFunction(root, origin, "model.onnx"));
    return manifest;
  }
  const auto defaultName = root["defaultFunctionName"].asString();
  if (!defaultName) fail(origin, "a multifunction model names no defaultFunctionName");
  manifest.defaultFunctionName = *defaultName;
  for (const auto& [name, function] : root["functions"].members()) {
    const std::string defaultFile = name == *defaultName ? "model.onnx" : name + ".onnx";
    manifest.functions.emplace(name, readFunction(function, origin, defaultFile));
  }
  if (!manifest.functions.contains(manifest.defaultFunctionName)) {
    fail(origin, "the default function " + manifest.defaultFunctionName + " is not listed");
  }
  return manifest;
}

CompiledModelManifest CompiledModelManifest::read(const std::filesystem::path& file) {
  const std::optional<std::string> text = files::readWholeFile(file);
  if (!text) {
    throw MLModelError(MLModelErrorKind::io, "Cannot read model description " + file.string());
  }
  return parse(*text, file.string());
}

const std::string& CompiledModelManifest::functionNameOrDefault(
    const std::optional<std::string>& name) const {
  return name ? *name : defaultFunctionName;
}

const CompiledModelManifest::Function& CompiledModelManifest::function(
    const std::optional<std::string>& name) const {
  const auto found = functions.find(functionNameOrDefault(name));
  if (found == functions.end()) {
    throw MLModelError(MLModelErrorKind::generic,
                       "The model has no function named " + functionNameOrDefault(name));
  }
  return found->second;
}

}  // namespace platform::ml
