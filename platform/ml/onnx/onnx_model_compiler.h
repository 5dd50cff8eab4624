#pragma once

#include <filesystem>

namespace platform::ml::onnx {

// Compiles a package folder ("Manifest.json" and ONNX files) into a compiled folder named
// after it in a new private temporary folder, saving each graph as the runtime optimised it.
// Returns the compiled folder's path. Throws MLModelError as loading does.
std::filesystem::path compileOnnxPackage(const std::filesystem::path& package);

}  // namespace platform::ml::onnx
