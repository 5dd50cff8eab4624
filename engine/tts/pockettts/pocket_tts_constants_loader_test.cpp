#include "engine/tts/pockettts/pocket_tts_constants_loader.h"

#include <gtest/gtest.h>

#include <fstream>

#include "engine/tts/frontend/sentence_piece_tokenizer.h"
#include "platform/testing/temporary_folder.h"

namespace corvane::PocketTtsConstantsLoader {
namespace pocket_tts_constants_loader_test {

class ConstantsFolder {
 public:
  ConstantsFolder() { std::filesystem::create_directories(folder_ / "english" / "constants_bin"); }

  std::filesystem::path language() const { return folder_ / "english"; }

  void write(const std::string& name, std::size_t bytes, char fill = 0) const {
    std::ofstream file(folder_ / "english" / "constants_bin" / name, std::ios::binary);
    file << std::string(bytes, fill);
  }

  // A complete pack: the tokenizer is the one sentencepiece's trainer made at build time.
  void writeComplete() const {
    write("bos_emb.bin", 128);
    write("text_embed_table.bin", 4001 * 4096);
    std::filesystem::copy_file(CORVANE_POCKETTTS_TOKENIZER_MODEL,
                               folder_ / "english" / "constants_bin" / "tokenizer.model",
                               std::filesystem::copy_options::overwrite_existing);
  }

 private:
  platform::testing::TemporaryFolder folder_;
};

struct Expected {
  LoadErrorKind kind;
  std::string item;
  std::int64_t expected = 0;
  std::int64_t actual = 0;
};

Expected loadFailure(const ConstantsFolder& folder) {
  try {
    load(folder.language());
  } catch (const LoadError& error) {
    return {error.kind, error.what(), error.expected, error.actual};
  }
  return {LoadErrorKind::malformed, "no error"};
}

void expectFailure(const ConstantsFolder& folder, const Expected& expected) {
  const auto failure = loadFailure(folder);
  EXPECT_EQ(failure.kind, expected.kind);
  EXPECT_EQ(failure.item, expected.item);
  EXPECT_EQ(failure.expected, expected.expected);
  EXPECT_EQ(failure.actual, expected.actual);
}

TEST(PocketTtsConstantsLoaderTest, LoadsACompletePack) {
  ConstantsFolder folder;
  folder.writeComplete();
  folder.write("bos_emb.bin", 130);  // two trailing bytes are ignored
  auto bundle = load(folder.language());
  EXPECT_EQ(bundle.bosEmbedding.size(), 32U);
  EXPECT_EQ(bundle.textEmbedTable.size(), 4001U * 1024);
  ASSERT_NE(bundle.tokenizer, nullptr);
  EXPECT_FALSE(bundle.tokenizer->encode("the license").empty());
  EXPECT_FALSE(bundle.bosBeforeVoice.has_value());

  folder.write("bos_before_voice.bin", 4098);
  EXPECT_EQ(load(folder.language()).bosBeforeVoice->size(), 1024U);
}

TEST(PocketTtsConstantsLoaderTest, FilesOfTheWrongSizeOrMissing) {
  {
    ConstantsFolder folder;
    expectFailure(folder, {LoadErrorKind::fileNotFound, "bos_emb"});
  }
  struct Case {
    std::string file;
    std::size_t bytes;
    Expected expected;
  };
  const Case cases[] = {
      {"bos_emb.bin", 127, {LoadErrorKind::invalidSize, "bos_emb", 32, 31}},
      {"text_embed_table.bin", 0, {LoadErrorKind::invalidSize, "text_embed_table", 1024, 0}},
      {"text_embed_table.bin",
       3 * 4096 + 4,
       {LoadErrorKind::invalidSize, "text_embed_table", 1024, 3073}},
      {"bos_before_voice.bin", 4100, {LoadErrorKind::invalidSize, "bos_before_voice", 1024, 1025}},

  };
  for (const auto& item : cases) {
    ConstantsFolder folder;
    folder.writeComplete();
    folder.write(item.file, item.bytes, '\x7f');
    SCOPED_TRACE(item.file);
    expectFailure(folder, item.expected);
  }
  ConstantsFolder badTokenizer;
  badTokenizer.writeComplete();
  badTokenizer.write("tokenizer.model", 7, '\x7f');
  EXPECT_EQ(loadFailure(badTokenizer).kind, LoadErrorKind::tokenizerLoadFailed);

  ConstantsFolder withoutTokenizer;
  withoutTokenizer.writeComplete();
  std::filesystem::remove(withoutTokenizer.language() / "constants_bin" / "tokenizer.model");
  expectFailure(withoutTokenizer, {LoadErrorKind::fileNotFound, "tokenizer.model"});
}

}  // namespace pocket_tts_constants_loader_test
}  // namespace corvane::PocketTtsConstantsLoader
