#pragma once

#include <map>
#include <string>
#include <string_view>
#include <vector>

#include "platform/ml/compiled_model_manifest.h"

namespace platform::ml::coreml {

// What "metadata.json" of a compiled ML Program says: each function's inputs, outputs and
// states (as the description of our own folders holds them), the default function, the
// model's metadata, and the operations each function uses as the compiler names them (its
// operation histogram's keys, like "Ios17.sliceByIndex"), so a model with an operation this
// runtime lacks can be refused before its program is read.
struct ProgramMetadata {
  CompiledModelManifest description;
  std::map<std::string, std::vector<std::string>> operationTypes;  // histogram keys by function

  // Throws MLModelError(io) for text that is not such a description, for a model that is not
  // an ML Program, or for features that are not multi-arrays.
  static ProgramMetadata parse(std::string_view json, const std::string& origin);
};

// The graph output that carries the new value of the state `name`.
std::string stateOutputName(const std::string& name);

}  // namespace platform::ml::coreml
