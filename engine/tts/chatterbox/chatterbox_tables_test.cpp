#include "engine/tts/chatterbox/chatterbox_tables.h"

#include <gtest/gtest.h>

#include <cstring>
#include <fstream>
#include <string>
#include <vector>

#include "engine/tts/chatterbox/chatterbox_error.h"
#include "engine/tts/chatterbox/testing/safetensors_writer.h"
#include "platform/ml/float16.h"
#include "platform/testing/temporary_folder.h"

namespace corvane {
namespace chatterbox_tables_test {
namespace {

using platform::testing::TemporaryFolder;

using testing::safetensorsBytes;
using testing::writeSafetensors;

testing::SafetensorsTensor sparseTable(const std::string& name, std::int64_t rows,
                                       std::int64_t cols) {
  return testing::sparseSafetensorsTable(name, rows, cols);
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
  writeSafetensors(
      folder / "voice.safetensors",
      {sparseTable("t3_cond_emb", 34, 1024),
       {"prompt_token", "I32", {1, 3}, safetensorsBytes(std::vector<std::int32_t>{7, 8, 9}), 0},
       sparseTable("prompt_feat", 6, 80),
       {"embedding", "F16", {1, 192}, safetensorsBytes(speaker), 0}});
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
