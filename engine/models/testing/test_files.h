#pragma once

#include <filesystem>
#include <fstream>
#include <string>
#include <string_view>

namespace corvane::testing {

// Writes `content` to `path`, creating its parent folders.
inline void writeFile(const std::filesystem::path& path, std::string_view content) {
  std::filesystem::create_directories(path.parent_path());
  std::ofstream stream(path, std::ios::binary | std::ios::trunc);
  stream.write(content.data(), static_cast<std::streamsize>(content.size()));
}

inline std::string readFile(const std::filesystem::path& path) {
  std::ifstream stream(path, std::ios::binary);
  return {std::istreambuf_iterator<char>(stream), std::istreambuf_iterator<char>()};
}

// A compiled model folder as the loaders expect it.
inline void writeCompiledModel(const std::filesystem::path& model) {
  writeFile(model / "coremldata.bin", "{}");
  writeFile(model / "model.onnx", "onnx");
}

}  // namespace corvane::testing
