#include "platform/ml/compiled_model_files.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "platform/testing/temporary_folder.h"

namespace platform::ml {
namespace compiled_model_files_test {
namespace {

namespace fs = std::filesystem;

// The binary container starts with the model type 502 (little-endian), never with '{'.
const std::string kProgramContainer("\xf6\x01\x00\x00\x09\x00\x00\x00", 8);
const std::string kProgram =
    "program(1.3)\n{\n    func main<ios17>(tensor<fp32, [2]> x) {\n"
    "            tensor<fp32, [2]> w = const()[val = tensor<fp32, [2]>(BLOBFILE(path = "
    "string(\"@model_path/weights/weight.bin\"), offset = uint64(64)))];\n"
    "            tensor<fp32, [2]> v = const()[val = tensor<fp32, [2]>(BLOBFILE(path = "
    "string(\"@model_path/weights/weight.bin\"), offset = uint64(192)))];\n"
    "            tensor<fp32, [2]> u = const()[val = tensor<fp32, [2]>(BLOBFILE(path = "
    "string(\"@model_path/../outside.bin\"), offset = uint64(64)))];\n"
    "            tensor<fp32, [2]> y = add(x = x, y = w);\n        } -> (y);\n}";

void write(const fs::path& file, const std::string& bytes) {
  fs::create_directories(file.parent_path());
  std::ofstream(file, std::ios::binary) << bytes;
}

struct FolderCase {
  const char* name;
  std::map<std::string, std::string> files;
  std::vector<std::string> needed;
  std::optional<std::string> missing;
};

TEST(CompiledModelFilesTest, BothFormsNeedEveryFileLoadingReads) {
  const FolderCase cases[] = {
      {"an empty folder", {}, {"coremldata.bin"}, "coremldata.bin"},
      {"our folder with its graph",
       {{"coremldata.bin", "{}"}, {"model.onnx", "g"}},
       {"coremldata.bin", "model.onnx"},
       std::nullopt},
      {"our folder without its graph",
       {{"coremldata.bin", "{}"}},
       {"coremldata.bin", "model.onnx"},
       "model.onnx"},
      {"our multifunction folder lacking a function's graph",
       {{"coremldata.bin",
         R"({"defaultFunctionName": "a", "functions": {"a": {}, "b": {"file": "b.onnx"}}})"},
        {"model.onnx", "g"}},
       {"coremldata.bin", "model.onnx", "b.onnx"},
       "b.onnx"},
      {"our folder whose description cannot be read",
       {{"coremldata.bin", "{not json"}},
       {"coremldata.bin"},
       std::nullopt},
      {"a whole program",
       {{"coremldata.bin", kProgramContainer},
        {"model.mil", kProgram},
        {"metadata.json", "[]"},
        {"weights/weight.bin", "w"}},
       {"coremldata.bin", "model.mil", "metadata.json", "weights/weight.bin"},
       std::nullopt},
      {"a program without its weights",
       {{"coremldata.bin", kProgramContainer}, {"model.mil", kProgram}, {"metadata.json", "[]"}},
       {"coremldata.bin", "model.mil", "metadata.json", "weights/weight.bin"},
       "weights/weight.bin"},
      {"a program without its text",
       {{"coremldata.bin", kProgramContainer}, {"metadata.json", "[]"}},
       {"coremldata.bin", "model.mil", "metadata.json"},
       "model.mil"},
      {"a program without its description",
       {{"coremldata.bin", kProgramContainer}, {"model.mil", "program(1.3)\n{\n}"}},
       {"coremldata.bin", "model.mil", "metadata.json"},
       "metadata.json"},
  };
  for (const FolderCase& c : cases) {
    SCOPED_TRACE(c.name);
    const platform::testing::TemporaryFolder folder;
    for (const auto& [name, bytes] : c.files) write(folder / name, bytes);
    EXPECT_EQ(compiledModelFiles(folder.path()), c.needed);
    EXPECT_EQ(missingCompiledModelFile(folder.path()), c.missing);
  }
}

}  // namespace
}  // namespace compiled_model_files_test
}  // namespace platform::ml
