#include "engine/tts/chatterbox/chatterbox_tables.h"

#include <gtest/gtest.h>

#include <cstring>
#include <fstream>
#include <string>
#include <vector>

#include "engine/tts/chatterbox/chatterbox_error.h"
#include "platform/ml/float16.h"
#include "platform/testing/temporary_folder.h"

namespace corvane {
namespace chatterbox_tables_test {
namespace {

using platform::testing::TemporaryFolder;

struct Tensor {
  std::string name;
  std::string dtype;
  std::vector<std::int64_t> shape;
  std::string bytes;        // written as given
  std::size_t sparseBytes;  // when bytes is empty: this many zero bytes, left as a hole
};

template <typename T>
std::string bytesOf(const std::vector<T>& values) {
  std::string bytes(values.size() * sizeof(T), '\0');
  std::memcpy(bytes.data(), values.data(), bytes.size());
  return bytes;
}

// A safetensors file whose large tensors are holes in a sparse file, so full-size tables cost
// no disk and no writing.
void writeSafetensors(const std::filesystem::path& path, const std::vector<Tensor>& tensors) {
  std::string header = "{";
  std::size_t offset = 0;
  for (const Tensor& tensor : tensors) {
    const std::size_t size = tensor.bytes.empty() ? tensor.sparseBytes : tensor.bytes.size();
    if (header.size() > 1) header += ",";
    header += "\"" + tensor.name + "\":{\"dtype\":\"" + tensor.dtype + "\",\"shape\":[";
    for (std::size_t index = 0; index < tensor.shape.size(); ++index) {
      header += (index > 0 ? "," : "") + std::to_string(tensor.shape[index]);
    }
    header += "],\"data_offsets\":[" + std::to_string(offset) + "," +
              std::to_string(offset + size) + "]}";
    offset += size;
  }
  header += "}";
  std::string prefix(8, '\0');
  for (int index = 0; index < 8; ++index)
    prefix[index] = static_cast<char>(header.size() >> (8 * index));
  {
    std::ofstream out(path, std::ios::binary);
    out << prefix << header;
    std::size_t position = 0;
    for (const Tensor& tensor : tensors) {
      if (!tensor.bytes.empty()) {
        out.seekp(static_cast<std::streamoff>(8 + header.size() + position));
        out << tensor.bytes;
      }
      position += tensor.bytes.empty() ? tensor.sparseBytes : tensor.bytes.size();
    }
  }
  std::filesystem::resize_file(path, 8 + header.size() + offset);
}

Tensor sparseTable(const std::string& name, std::int64_t rows, std::int64_t cols) {
  return {name, "F32", {1, rows, cols}, "", static_cast<std::size_t>(rows * cols * 4)};
}

TEST(ChatterboxTablesTest, LoadsFullSizeTablesAndAVoice) {
  TemporaryFolder folder;
  writeSafetensors(
      folder / "tables.safetensors",
      {sparseTable("text_emb", 2454, 1024), sparseTable("speech_emb", 8194, 1024),
       sparseTable("text_pos_emb", 256, 1024), sparseTable("speech_pos_emb", 1024, 1024)});
  std::vector<std::uint16_t> speaker(192);
  for (std::size_t index = 0; index < speaker.size(); ++index) {
    speaker[index] = platform::ml::floatToFloat16Bits(static_cast<float>(index) / 4);
  }
  writeSafetensors(folder / "voice.safetensors",
                   {sparseTable("t3_cond_emb", 34, 1024),
                    {"prompt_token", "I32", {1, 3}, bytesOf(std::vector<std::int32_t>{7, 8, 9}), 0},
                    sparseTable("prompt_feat", 6, 80),
                    {"embedding", "F16", {1, 192}, bytesOf(speaker), 0}});
  const ChatterboxTables tables = ChatterboxTables::load(folder / "tables.safetensors");
  const ChatterboxTables::Voice voice = ChatterboxTables::Voice::load(folder / "voice.safetensors");
  EXPECT_EQ(tables.speechEmb.rows, 8194);
  EXPECT_EQ(tables.speechPos.cols, 1024);
  EXPECT_EQ(voice.condEmb.rows, 34);
  EXPECT_EQ(voice.promptTokens, (std::vector<std::int32_t>{7, 8, 9}));
  EXPECT_EQ(voice.embedding[191], 191.0F / 4);
  EXPECT_NO_THROW(tables.validate(voice));

  writeSafetensors(folder / "nano.safetensors", {sparseTable("text_emb", 50276, 768)});
  try {
    ChatterboxTables::Nano::load(folder / "nano.safetensors");
    ADD_FAILURE() << "a table file without speech_emb loaded";
  } catch (const ChatterboxError& error) {
    EXPECT_STREQ(error.what(), "Chatterbox asset is malformed: missing tensor 'speech_emb'");
  }
}

ChatterboxTable shapeOnly(std::int64_t rows, std::int64_t cols) { return {rows, cols, {}}; }

ChatterboxTables::Voice voiceOf(std::int64_t condCols, std::size_t promptTokens,
                                std::int64_t featRows, std::size_t embedding = 192) {
  ChatterboxTables::Voice voice;
  voice.condEmb = shapeOnly(34, condCols);
  voice.promptTokens.assign(promptTokens, 1);
  voice.promptFeat = shapeOnly(featRows, 80);
  voice.embedding.assign(embedding, 0.0F);
  return voice;
}

std::string validationText(const auto& tables, const ChatterboxTables::Voice& voice) {
  try {
    tables.validate(voice);
  } catch (const ChatterboxError& error) {
    return error.what();
  }
  return "fits";
}

TEST(ChatterboxTablesTest, ChecksSizesAgainstEachEdition) {
  ChatterboxTables tables{shapeOnly(2454, 1024), shapeOnly(8194, 1024), shapeOnly(256, 1024),
                          shapeOnly(1024, 1024)};
  const ChatterboxTables::Nano nano{shapeOnly(50276, 768), shapeOnly(6563, 768)};
  const std::string tablesMismatch = "Chatterbox asset is malformed: tables dimensions mismatch";
  const std::string voiceMismatch = "Chatterbox asset is malformed: voice dimensions mismatch";
  struct Case {
    const char* name;
    ChatterboxTables::Voice voice;
    std::string multilingual;
    std::string nano;
  };
  for (const Case& c : {
           Case{"500 codes, 1000 frames", voiceOf(1024, 500, 1000), "fits", voiceMismatch},
           Case{"501 codes, 1002 frames", voiceOf(1024, 501, 1002), voiceMismatch, voiceMismatch},
           Case{"2T + 1 frames", voiceOf(1024, 3, 7), voiceMismatch, voiceMismatch},
           Case{"no prompt", voiceOf(1024, 0, 0), "fits", voiceMismatch},
           Case{"Nano voice", voiceOf(768, 2, 4), voiceMismatch, "fits"},
           Case{"short speaker vector", voiceOf(768, 2, 4, 191), voiceMismatch, voiceMismatch},
       }) {
    EXPECT_EQ(validationText(tables, c.voice), c.multilingual) << c.name;
    EXPECT_EQ(validationText(nano, c.voice), c.nano) << c.name;
  }
  tables.textEmb.rows = 2455;
  EXPECT_EQ(validationText(tables, voiceOf(1024, 1, 2)), "fits");
  tables.textEmb.rows = 2453;
  EXPECT_EQ(validationText(tables, voiceOf(7, 1, 3)), tablesMismatch);
  const ChatterboxTables::Nano multilingualInNano{shapeOnly(50276, 1024), shapeOnly(8194, 1024)};
  EXPECT_EQ(validationText(multilingualInNano, voiceOf(768, 1, 2)), tablesMismatch);
}

}  // namespace
}  // namespace chatterbox_tables_test
}  // namespace corvane
