#pragma once

#include <filesystem>
#include <string>
#include <string_view>

namespace platform::ml::onnx {

// Reads an ONNX file's protobuf structure before the runtime sees it. Throws MLModelError(io)
// when the bytes are not an ONNX model (a model needs its IR version and a graph), and when a
// tensor's external data would be read from outside `modelFolder` (an absolute path, "..", or a
// link that leads out).
void checkOnnxModel(std::string_view bytes, const std::filesystem::path& modelFolder,
                    const std::string& origin);

// The bytes of an ONNX file, checked as above. Throws MLModelError(io) also when the file
// cannot be read.
std::string readOnnxModel(const std::filesystem::path& file,
                          const std::filesystem::path& modelFolder);

}  // namespace platform::ml::onnx
