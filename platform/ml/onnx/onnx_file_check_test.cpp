#include "platform/ml/onnx/onnx_file_check.h"

#include <gtest/gtest.h>
#include <stdlib.h>

#include <string>

#include "platform/ml/ml_model_error.h"

namespace platform::ml::onnx {
namespace {

namespace fs = std::filesystem;

// Protobuf wire format by hand: a length-delimited field and a varint field.
std::string field(int number, const std::string& payload) {
  std::string out(1, static_cast<char>((number << 3) | 2));
  std::size_t length = payload.size();
  do {
    char byte = static_cast<char>(length & 0x7F);
    length >>= 7;
    if (length != 0) byte = static_cast<char>(byte | 0x80);
    out += byte;
  } while (length != 0);
  return out + payload;
}

std::string varint(int number, int value) {
  return std::string{static_cast<char>(number << 3), static_cast<char>(value)};
}

// ModelProto{ir_version, graph{initializer{external_data{location}}}}.
std::string modelWithExternalData(const std::string& location) {
  const std::string entry = field(1, "location") + field(2, location);
  const std::string tensor = field(8, "w") + field(13, entry) + varint(14, 1);
  return varint(1, 7) + field(7, field(5, tensor));
}

class OnnxFileCheckTest : public ::testing::Test {
 protected:
  OnnxFileCheckTest() {
    std::string path = (fs::temp_directory_path() / "sayl-onnx-check-XXXXXX").string();
    if (mkdtemp(path.data()) == nullptr) throw std::runtime_error("mkdtemp failed");
    root_ = path;
    folder_ = root_ / "Model.mlmodelc";
    fs::create_directories(folder_ / "weights");
    fs::create_directory(root_ / "outside");
    fs::create_directory_symlink(root_ / "outside", folder_ / "link");
  }
  ~OnnxFileCheckTest() override { fs::remove_all(root_); }

  fs::path root_;
  fs::path folder_;
};

TEST_F(OnnxFileCheckTest, ExternalDataMustStayInsideTheModelFolder) {
  struct Case {
    std::string location;
    bool accepted;
  };
  const Case cases[] = {
      {"weights/w.bin", true},
      {"w.bin", true},
      {"weights/../w.bin", false},
      {"../secret.bin", false},
      {"/etc/passwd", false},
      {"link/w.bin", false},  // a link that leads out of the folder
      {"", false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.location);
    const std::string bytes = modelWithExternalData(c.location);
    if (c.accepted) {
      EXPECT_NO_THROW(checkOnnxModel(bytes, folder_, "model.onnx"));
    } else {
      try {
        checkOnnxModel(bytes, folder_, "model.onnx");
        ADD_FAILURE() << "accepted";
      } catch (const MLModelError& error) {
        EXPECT_EQ(error.kind(), MLModelErrorKind::io);
        EXPECT_NE(std::string(error.what()).find("outside its folder"), std::string::npos);
      }
    }
  }
}

TEST_F(OnnxFileCheckTest, ALocationTheFileSystemCannotLookAtIsAnInputOutputError) {
  // No file system takes a name longer than 255 bytes.
  for (const std::string& location :
       {std::string(300, 'w'), "weights/" + std::string(256, 'w') + "/w.bin"}) {
    try {
      checkOnnxModel(modelWithExternalData(location), folder_, "model.onnx");
      ADD_FAILURE() << "accepted";
    } catch (const MLModelError& error) {
      EXPECT_EQ(error.kind(), MLModelErrorKind::io);
      EXPECT_NE(std::string(error.what()).find("cannot be resolved"), std::string::npos)
          << error.what();
    }
  }
}

TEST_F(OnnxFileCheckTest, BytesThatAreNotAModelAreRefused) {
  const std::string graphOnly = field(7, "");
  const std::string truncated = modelWithExternalData("w.bin").substr(0, 12);
  const std::string group = varint(1, 7) + std::string(1, static_cast<char>((7 << 3) | 3));
  const std::string cases[] = {"",        "hello, world", "{\"json\": true}",     graphOnly,
                               truncated, group,          std::string(40, '\xff')};
  for (const std::string& bytes : cases) {
    try {
      checkOnnxModel(bytes, folder_, "model.onnx");
      ADD_FAILURE() << "accepted " << ::testing::PrintToString(bytes);
    } catch (const MLModelError& error) {
      EXPECT_EQ(std::string(error.what()), "The file model.onnx is not an ONNX model");
    }
  }
}

TEST_F(OnnxFileCheckTest, AModelFileThatCannotBeReadIsAnInputOutputError) {
  for (const fs::path& file : {folder_ / "missing.onnx", folder_ / "weights"}) {
    try {
      readOnnxModel(file, folder_);
      ADD_FAILURE() << "read " << file;
    } catch (const MLModelError& error) {
      EXPECT_EQ(error.kind(), MLModelErrorKind::io);
      EXPECT_EQ(std::string(error.what()), "Cannot read " + file.string());
    }
  }
}

TEST_F(OnnxFileCheckTest, DeeplyNestedGraphsEndTheScan) {
  // Subgraphs inside attributes inside nodes, nested far deeper than any real model.
  std::string graph;
  for (int i = 0; i < 100; ++i) graph = field(1, field(5, field(6, graph)));
  EXPECT_THROW(checkOnnxModel(varint(1, 7) + field(7, graph), folder_, "model.onnx"), MLModelError);
}

}  // namespace
}  // namespace platform::ml::onnx
