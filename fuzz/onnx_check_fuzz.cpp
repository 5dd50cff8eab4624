// The structure check an ONNX file passes before the runtime reads it.
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>

#include "fuzz/fuzz_support.h"
#include "platform/ml/ml_model_error.h"
#include "platform/ml/onnx/onnx_file_check.h"

namespace {

// A model folder with a data file inside and a link that leads out of it.
std::filesystem::path modelFolder() {
  static const std::filesystem::path folder = [] {
    std::string pattern = (std::filesystem::temp_directory_path() / "sayl-fuzz-XXXXXX").string();
    const std::filesystem::path made = ::mkdtemp(pattern.data());
    const std::filesystem::path model = made / "Model.mlmodelc";
    std::filesystem::create_directories(model / "weights");
    std::ofstream(model / "weights" / "weight.bin") << "0123";
    std::filesystem::create_directory_symlink("/", model / "outside");
    static const std::filesystem::path removed = made;
    std::atexit([] {
      std::error_code ignored;
      std::filesystem::remove_all(removed, ignored);
    });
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
