#include "platform/text/bpe_tokenizer.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

#include "platform/json/json.h"
#include "platform/text/tokenizer_config.h"
#include "platform/text/utf8.h"

namespace bpe_tokenizer_test {
namespace {

using platform::json::JsonBuilder;
using platform::text::BpeTokenizer;
using platform::text::TokenizerError;
using platform::text::TokenizerErrorKind;
using Ids = std::vector<std::int64_t>;

// The byte-level character of a byte, as the vocabulary writes it.
std::string byteCharacter(int byte) {
  const bool printable =
      (byte >= 33 && byte <= 126) || (byte >= 161 && byte <= 172) || (byte >= 174 && byte <= 255);
  int next = 256;
  for (int other = 0; other < byte; ++other) {
    const bool otherPrintable = (other >= 33 && other <= 126) || (other >= 161 && other <= 172) ||
                                (other >= 174 && other <= 255);
    if (!otherPrintable) ++next;
  }
  std::string text;
  platform::text::appendUtf8(text, static_cast<char32_t>(printable ? byte : next));
  return text;
}

constexpr std::int64_t kEnd = 400;
constexpr std::int64_t kStart = 401;
constexpr std::int64_t kEnglish = 402;

// Bytes are ids 0 to 255; merged tokens from 256 on; added tokens from 400 on.
struct TokenizerFile {
  JsonBuilder root = JsonBuilder::object();
  JsonBuilder model = JsonBuilder::object();
  JsonBuilder vocab = JsonBuilder::object();
  JsonBuilder merges = JsonBuilder::array();
  JsonBuilder added = JsonBuilder::array();

  TokenizerFile() {
    for (int byte = 0; byte < 256; ++byte)
      vocab.set(byteCharacter(byte), JsonBuilder::integer(byte));
    addMerge("h", "e", 256);
    addMerge(byteCharacter(' '), "t", 257);
    addMerge(byteCharacter(' ') + "t", "he", 258);
    addMergePair("l", "l", 259);
    addMerge("a", "a", 260);
    addAdded("<|endoftext|>", kEnd);
    addAdded("<|startoftranscript|>", kStart);
    addAdded("<|en|>", kEnglish);
    addAdded("<|endoftext|>x", 403);
    model.set("type", JsonBuilder::string("BPE"));
    model.set("dropout", JsonBuilder::null());
    model.set("unk_token", JsonBuilder::null());
    root.set("normalizer", JsonBuilder::null());
    root.set("pre_tokenizer", byteLevel());
    root.set("decoder", byteLevel());
    root.set("post_processor", JsonBuilder::null());
  }

  static JsonBuilder byteLevel() {
    JsonBuilder level = JsonBuilder::object();
    level.set("type", JsonBuilder::string("ByteLevel"));
    level.set("add_prefix_space", JsonBuilder::boolean(false));
    level.set("trim_offsets", JsonBuilder::boolean(true));
    level.set("use_regex", JsonBuilder::boolean(true));
    return level;
  }

  void addMerge(const std::string& left, const std::string& right, std::int64_t id) {
    vocab.set(left + right, JsonBuilder::integer(id));
    merges.append(JsonBuilder::string(left + " " + right));
  }
  void addMergePair(const std::string& left, const std::string& right, std::int64_t id) {
    vocab.set(left + right, JsonBuilder::integer(id));
    merges.append(
        JsonBuilder::array().append(JsonBuilder::string(left)).append(JsonBuilder::string(right)));
  }
  void addAdded(const std::string& content, std::int64_t id) {
    JsonBuilder token = JsonBuilder::object();
    token.set("id", JsonBuilder::integer(id));
    token.set("content", JsonBuilder::string(content));
    token.set("single_word", JsonBuilder::boolean(false));
    token.set("lstrip", JsonBuilder::boolean(false));
    token.set("rstrip", JsonBuilder::boolean(false));
    token.set("special", JsonBuilder::boolean(true));
    added.append(std::move(token));
  }
  void useTemplate() {
    const auto special = [](const std::string& name) {
      JsonBuilder step = JsonBuilder::object();
      step.set("SpecialToken", JsonBuilder::object()
                                   .set("id", JsonBuilder::string(name))
                                   .set("type_id", JsonBuilder::integer(0)));
      return step;
    };
    JsonBuilder sequence = JsonBuilder::object();
    sequence.set("Sequence", JsonBuilder::object()
                                 .set("id", JsonBuilder::string("A"))
                                 .set("type_id", JsonBuilder::integer(0)));
    const auto entry = [](const std::string& name, std::int64_t id) {
      return JsonBuilder::object()
          .set("id", JsonBuilder::string(name))
          .set("ids", JsonBuilder::array().append(JsonBuilder::integer(id)))
          .set("tokens", JsonBuilder::array().append(JsonBuilder::string(name)));
    };
    JsonBuilder processor = JsonBuilder::object();
    processor.set("type", JsonBuilder::string("TemplateProcessing"));
    processor.set("single", JsonBuilder::array()
                                .append(special("<|startoftranscript|>"))
                                .append(std::move(sequence))
                                .append(special("<|endoftext|>")));
    processor.set("special_tokens",
                  JsonBuilder::object()
                      .set("<|startoftranscript|>", entry("<|startoftranscript|>", kStart))
                      .set("<|endoftext|>", entry("<|endoftext|>", kEnd)));
    root.set("post_processor", std::move(processor));
  }

  std::string text() const {
    JsonBuilder whole = root;
    JsonBuilder withModel = model;
    withModel.set("vocab", vocab);
    withModel.set("merges", merges);
    whole.set("model", std::move(withModel));
    whole.set("added_tokens", added);
    return whole.serialize();
  }
  std::unique_ptr<BpeTokenizer> load() const { return BpeTokenizer::fromJson(text()); }
};

Ids bytesOf(std::string_view text) {
  Ids ids;
  for (const char c : text) ids.push_back(static_cast<unsigned char>(c));
  return ids;
}

TEST(BpeTokenizer, EncodesWithMergesAddedTokensAndTheSplitPattern) {
  const auto tokenizer = TokenizerFile().load();
  struct Case {
    std::string text;
    Ids ids;
  };
  const std::vector<Case> cases = {
      {"", {}},
      {"he", {256}},
      {" the", {258}},
      // Merges never cross the split: "the" alone has no leading-space token.
      {"the the", {'t', 256, 258}},
      {"hello", {256, 259, 'o'}},
      // The pair written as a list merges like the one written as text.
      {"ll", {259}},
      // Equal neighbours merge from the left.
      {"aaa", {260, 'a'}},
      // Digits and letters split apart; of two spaces before a word, one stands alone.
      {"a1", {'a', '1'}},
      {"a  b", {'a', ' ', ' ', 'b'}},
      // Added tokens split out first, the longest one at the leftmost place.
      {"he<|endoftext|>he", {256, kEnd, 256}},
      {"<|endoftext|>xy", {403, 'y'}},
      {"<|en|><|endoftext|>", {kEnglish, kEnd}},
      {"<|en", {'<', '|', 'e', 'n'}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    EXPECT_EQ(tokenizer->encode(c.text), c.ids);
  }
}

TEST(BpeTokenizer, EncodesMultiByteTextAsItsBytes) {
  const auto tokenizer = TokenizerFile().load();
  EXPECT_EQ(tokenizer->encode("é"), bytesOf("é"));
  EXPECT_EQ(tokenizer->decode(bytesOf("héllo wörld")), "héllo wörld");
}

TEST(BpeTokenizer, TemplateAddsItsSpecialTokensAroundTheText) {
  TokenizerFile file;
  file.useTemplate();
  const auto tokenizer = file.load();
  EXPECT_EQ(tokenizer->encode("he"), (Ids{kStart, 256, kEnd}));
  EXPECT_EQ(tokenizer->encode(""), (Ids{kStart, kEnd}));
}

TEST(BpeTokenizer, DecodesAddedTokensVerbatimAndBrokenBytesAsReplacements) {
  const auto tokenizer = TokenizerFile().load();
  const std::string replacement = "\xEF\xBF\xBD";
  struct Case {
    Ids ids;
    std::string text;
  };
  const std::vector<Case> cases = {
      {{kStart, kEnglish, 258, kEnd}, "<|startoftranscript|><|en|> the<|endoftext|>"},
      // A two-byte character cut short gives one replacement character.
      {{0xC3}, replacement},
      // A cut character before an added token is not completed by bytes after it.
      {{0xC3, kEnd, 0xA9}, replacement + "<|endoftext|>" + replacement},
      // A maximal invalid subpart is one replacement; a stray continuation byte is another.
      {{0xE2, 0x82, 0x41}, replacement + "A"},
      {{0x80, 0x80}, replacement + replacement},
      // Ids outside the vocabulary are skipped; spaces are left as they are.
      {{9999, ' ', ' ', 'a'}, "  a"},
  };
  for (const Case& c : cases) EXPECT_EQ(tokenizer->decode(c.ids), c.text);
}

TEST(BpeTokenizer, LooksUpAddedTokensThenTheVocabularyRaw) {
  const auto tokenizer = TokenizerFile().load();
  EXPECT_EQ(tokenizer->tokenToId("<|en|>"), kEnglish);
  EXPECT_EQ(tokenizer->tokenToId(byteCharacter(' ') + "the"), 258);
  // A space is written as its byte character in the vocabulary, so its raw text is unknown.
  EXPECT_EQ(tokenizer->tokenToId(" "), std::nullopt);
  EXPECT_EQ(tokenizer->tokenToId("<|fr|>"), std::nullopt);
  EXPECT_EQ(tokenizer->idToToken(kEnd), "<|endoftext|>");
  EXPECT_EQ(tokenizer->idToToken(256), "he");
  EXPECT_EQ(tokenizer->idToToken(-1), std::nullopt);
  EXPECT_EQ(tokenizer->vocabularySize(), 261u + 4u);
}

TEST(BpeTokenizer, RefusesFilesItCannotReadRightly) {
  struct Case {
    std::string name;
    std::function<std::string()> text;
    TokenizerErrorKind kind;
  };
  const auto edited = [](std::function<void(TokenizerFile&)> edit) {
    return [edit] {
      TokenizerFile file;
      edit(file);
      return file.text();
    };
  };
  const std::vector<Case> cases = {
      {"not json", [] { return std::string("{\"model\":"); }, TokenizerErrorKind::invalid},
      {"an array", [] { return std::string("[]"); }, TokenizerErrorKind::invalid},
      {"deeply nested", [] { return std::string(5000, '[') + std::string(5000, ']'); },
       TokenizerErrorKind::invalid},
      {"a normalizer", edited([](TokenizerFile& f) {
         f.root.set("normalizer", JsonBuilder::object().set("type", JsonBuilder::string("NFC")));
       }),
       TokenizerErrorKind::unsupported},
      {"word pieces",
       edited([](TokenizerFile& f) { f.model.set("type", JsonBuilder::string("WordPiece")); }),
       TokenizerErrorKind::unsupported},
      {"another decoder", edited([](TokenizerFile& f) {
         f.root.set("decoder", JsonBuilder::object().set("type", JsonBuilder::string("Metaspace")));
       }),
       TokenizerErrorKind::unsupported},
      {"stripped added tokens", edited([](TokenizerFile& f) {
         f.added.append(JsonBuilder::object()
                            .set("id", JsonBuilder::integer(410))
                            .set("content", JsonBuilder::string("<x>"))
                            .set("lstrip", JsonBuilder::boolean(true)));
       }),
       TokenizerErrorKind::unsupported},
      {"a merge outside the vocabulary",
       edited([](TokenizerFile& f) { f.merges.append(JsonBuilder::string("q z")); }),
       TokenizerErrorKind::invalid},
      {"a merge of three",
       edited([](TokenizerFile& f) { f.merges.append(JsonBuilder::string("a b c")); }),
       TokenizerErrorKind::invalid},
      {"a negative id",
       edited([](TokenizerFile& f) { f.vocab.set("zz", JsonBuilder::integer(-5)); }),
       TokenizerErrorKind::invalid},
      {"a huge id",
       edited([](TokenizerFile& f) { f.vocab.set("zz", JsonBuilder::integer(1ll << 40)); }),
       TokenizerErrorKind::invalid},
      {"an id as text",
       edited([](TokenizerFile& f) { f.vocab.set("zz", JsonBuilder::string("7")); }),
       TokenizerErrorKind::invalid},
      {"an empty added token", edited([](TokenizerFile& f) { f.addAdded("", 411); }),
       TokenizerErrorKind::invalid},
      {"a template naming nothing", edited([](TokenizerFile& f) {
         f.useTemplate();
         f.addAdded("<|x|>", 412);
         JsonBuilder processor = JsonBuilder::object();
         processor.set("type", JsonBuilder::string("TemplateProcessing"));
         processor.set(
             "single",
             JsonBuilder::array().append(JsonBuilder::object().set(
                 "SpecialToken", JsonBuilder::object().set("id", JsonBuilder::string("<|x|>")))));
         processor.set("special_tokens", JsonBuilder::object());
         f.root.set("post_processor", std::move(processor));
       }),
       TokenizerErrorKind::invalid},
      {"a template id that is no token", edited([](TokenizerFile& f) {
         f.useTemplate();
         f.added = JsonBuilder::array();
         f.addAdded("<|endoftext|>", kEnd);
       }),
       TokenizerErrorKind::invalid},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    try {
      BpeTokenizer::fromJson(c.text());
      ADD_FAILURE() << "loaded";
    } catch (const TokenizerError& error) {
      EXPECT_EQ(error.kind(), c.kind) << error.what();
    }
  }
}

TEST(BpeTokenizer, LongPiecesWithoutSpacesEncodeWhole) {
  const auto tokenizer = TokenizerFile().load();
  const std::string text(200000, 'a');
  const Ids ids = tokenizer->encode(text);
  ASSERT_EQ(ids.size(), 100000u);
  EXPECT_EQ(ids.front(), 260);
}

class BpeTokenizerFolder : public ::testing::Test {
 protected:
  void SetUp() override {
    folder_ = std::filesystem::temp_directory_path() /
              ("bpe_tokenizer_test_" + std::to_string(::getpid()));
    std::filesystem::create_directories(folder_);
  }
  void TearDown() override { std::filesystem::remove_all(folder_); }
  void write(const std::string& name, const std::string& text) {
    std::ofstream(folder_ / name) << text;
  }
  std::filesystem::path folder_;
};

TEST_F(BpeTokenizerFolder, ReadsTheTokenizerAndItsConfigurationApart) {
  EXPECT_THROW(BpeTokenizer::fromFolder(folder_.string()), TokenizerError);
  EXPECT_EQ(platform::text::readTokenizerConfig(folder_.string()), std::nullopt);

  write("tokenizer.json", TokenizerFile().text());
  EXPECT_EQ(BpeTokenizer::fromFolder(folder_.string())->encode("he"), Ids{256});

  write(
      "tokenizer_config.json",
      R"({"tokenizer_class":"WhisperTokenizer","eos_token":{"content":"<|endoftext|>"},"bos_token":"<|endoftext|>"})");
  const auto config = platform::text::readTokenizerConfig(folder_.string());
  ASSERT_TRUE(config);
  EXPECT_EQ(config->tokenizerClass, "WhisperTokenizer");
  EXPECT_EQ(config->eosToken, "<|endoftext|>");
  EXPECT_EQ(config->bosToken, "<|endoftext|>");
  EXPECT_EQ(config->unkToken, std::nullopt);

  write("tokenizer_config.json", "{not json");
  EXPECT_THROW(platform::text::readTokenizerConfig(folder_.string()), TokenizerError);
}

}  // namespace
}  // namespace bpe_tokenizer_test
