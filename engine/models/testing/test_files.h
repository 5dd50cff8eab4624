#pragma once

#include <filesystem>
#include <fstream>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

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

// The files of a compiled ML Program folder as the platform's compiler writes them, by path
// inside the folder: the binary description container, the program, which names its weights
// by "@model_path/", the weight blob, the compiler's metadata and its analytics.
inline std::vector<std::pair<std::string, std::string>> compilerPrintedModelFiles() {
  return {
      {"coremldata.bin",
       std::string("\xf6\x01\x00\x00\x09\x00\x00\x00", 8) + std::string(20, '\0')},
      {"model.mil",
       "program(1.0)\n"
       "[buildInfo = dict<tensor<string, []>, tensor<string, []>>({{\"coremlc-component-MIL\", "
       "\"3304.5.2\"}, {\"coremlc-version\", \"3304.6.2\"}})]\n"
       "{\n"
       "    func main<ios17>(tensor<fp32, [1, 2]> x) {\n"
       "            tensor<fp32, [2, 2]> w = const()[name = tensor<string, []>(\"w\"), val = "
       "tensor<fp32, [2, 2]>(BLOBFILE(path = tensor<string, "
       "[]>(\"@model_path/weights/weight.bin\"), "
       "offset = tensor<uint64, []>(64)))];\n"
       "            tensor<fp32, [1, 2]> y = matmul(x = x, y = w)[name = tensor<string, "
       "[]>(\"y\")];\n"
       "    } -> (y);\n"
       "}\n"},
      {"weights/weight.bin", std::string(64, '\0') + std::string(16, '\x01')},
      {"metadata.json", "[{\"modelType\" : {\"name\" : \"MLModelType_mlProgram\"}}]"},
      {"analytics/coremldata.bin", std::string("\x04\0\0\0\0\0\0\0none", 12)},
  };
}

inline void writeCompilerPrintedModel(const std::filesystem::path& model) {
  for (const auto& [path, content] : compilerPrintedModelFiles()) writeFile(model / path, content);
}

}  // namespace corvane::testing
