#include "platform/ml/onnx/onnx_model_compiler.h"

#include <onnxruntime_cxx_api.h>
#include <stdlib.h>

#include <fstream>
#include <optional>
#include <string>

#include "platform/files/read_file.h"
#include "platform/ml/compiled_model_manifest.h"
#include "platform/ml/ml_model_error.h"
#include "platform/ml/onnx/onnx_environment.h"
#include "platform/ml/onnx/onnx_file_check.h"

namespace platform::ml::onnx {

namespace fs = std::filesystem;

fs::path compileOnnxPackage(const fs::path& package) {
  const fs::path manifestFile = package / CompiledModelManifest::kPackageFileName;
  if (!fs::is_regular_file(manifestFile)) {
    throw MLModelError(MLModelErrorKind::io,
                       "The folder " + package.string() + " is not a model package: " +
                           std::string(CompiledModelManifest::kPackageFileName) + " is missing");
  }
  const std::optional<std::string> manifestText = files::readWholeFile(manifestFile);
  if (!manifestText) {
    throw MLModelError(MLModelErrorKind::io,
                       "Cannot read model description " + manifestFile.string());
  }
  const CompiledModelManifest manifest =
      CompiledModelManifest::parse(*manifestText, manifestFile.string());

  std::string temporary = (fs::temp_directory_path() / "sayl-ml-XXXXXX").string();
  if (mkdtemp(temporary.data()) == nullptr) {
    throw MLModelError(MLModelErrorKind::io, "Cannot make a folder to compile " + package.string());
  }
  const fs::path compiled = fs::path(temporary) / (package.stem().string() + ".mlmodelc");
  try {
    fs::create_directory(compiled);
    for (const auto& [name, function] : manifest.functions) {
      const fs::path source = package / function.file;
      readOnnxModel(source, package);
      const fs::path target = compiled / function.file;
      fs::create_directories(target.parent_path());
      Ort::SessionOptions options = baseSessionOptions();
      // Extended rather than all optimisations: the saved graph must not depend on this
      // machine's instruction set.
      options.SetGraphOptimizationLevel(GraphOptimizationLevel::ORT_ENABLE_EXTENDED);
      options.SetOptimizedModelFilePath(target.c_str());
      try {
        Ort::Session session(onnxEnvironment(), source.c_str(), options);
      } catch (const Ort::Exception& error) {
        throwLoadError(error.what(), source.string());
      }
    }
    std::ofstream out(compiled / CompiledModelManifest::kCompiledFileName, std::ios::binary);
    out << *manifestText;
    if (!out.flush()) {
      throw MLModelError(MLModelErrorKind::io,
                         "Cannot write the compiled model " + compiled.string());
    }
  } catch (...) {
    std::error_code ignored;
    fs::remove_all(temporary, ignored);
    throw;
  }
  return compiled;
}

}  // namespace platform::ml::onnx
