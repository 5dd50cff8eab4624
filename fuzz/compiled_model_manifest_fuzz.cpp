// A model folder's description ("coremldata.bin", "Manifest.json"), downloaded from the hub.
#include <filesystem>
#include <string>

#include "fuzz/fuzz_support.h"
#include "platform/ml/compiled_model_manifest.h"
#include "platform/ml/ml_model_error.h"

namespace {

// What the loader and the compiler do with a function's file: join it to the model folder.
bool staysInside(const std::string& file) {
  const std::filesystem::path folder = "/models/Model.mlmodelc";
  if (file.empty() || file.find('\0') != std::string::npos) return false;
  const std::filesystem::path joined = (folder / file).lexically_normal();
  const std::filesystem::path relative = joined.lexically_relative(folder);
  return !relative.empty() && *relative.begin() != ".." && *relative.begin() != ".";
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  platform::ml::CompiledModelManifest manifest;
  try {
    manifest = platform::ml::CompiledModelManifest::parse(sayl::fuzz::textOf(data, size), "fuzz");
  } catch (const platform::ml::MLModelError&) {
    return 0;
  }
  for (const auto& [name, function] : manifest.functions) {
    sayl::fuzz::require(staysInside(function.file), "a function's file lies inside the folder");
  }
  sayl::fuzz::require(manifest.functions.contains(manifest.defaultFunctionName),
                      "the default function is listed");
  return 0;
}
