// The structure check an ONNX file passes before the runtime reads it.
#include <filesystem>
#include <fstream>

#include "fuzz/fuzz_files.h"
#include "fuzz/fuzz_support.h"
#include "platform/ml/ml_model_error.h"
#include "platform/ml/onnx/onnx_file_check.h"

namespace {

// A model folder with a data file inside and a link that leads out of it.
std::filesystem::path modelFolder() {
  static const std::filesystem::path folder = [] {
    const std::filesystem::path model = sayl::fuzz::scratchFolder() / "Model.mlmodelc";
    std::filesystem::create_directories(model / "weights");
    std::ofstream(model / "weights" / "weight.bin") << "0123";
    std::filesystem::create_directory_symlink("/", model / "outside");
    return model;
  }();
  return folder;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  try {
    platform::ml::onnx::checkOnnxModel(sayl::fuzz::textOf(data, size), modelFolder(), "fuzz");
  } catch (const platform::ml::MLModelError& error) {
    sayl::fuzz::require(error.kind() == platform::ml::MLModelErrorKind::io,
                        "a refused ONNX file is an I/O error");
  }
  return 0;
}
