#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "engine/tts/chatterbox/chatterbox_nano_tokenizer.h"
#include "engine/tts/chatterbox/chatterbox_tokenizer.h"
#include "platform/json/json.h"

namespace corvane {
namespace tokenizer_reference_test {
namespace {

// Ids from the npm package @huggingface/tokenizers for a small trained byte-level BPE whose
// merges include "# #" (tools/engine/chatterbox/make_nano_tokenizer_reference.py).
TEST(TokenizerReferenceTest, NanoTokenizerMatchesTheReferenceImplementation) {
  const std::filesystem::path folder =
      std::filesystem::path(SAYL_CHATTERBOX_TESTDATA) / "nano_tokenizer";
  const ChatterboxNanoTokenizer tokenizer(folder / "vocab.json", folder / "merges.txt",
                                          folder / "added_tokens.json");
  const auto reference =
      platform::json::JsonDocument::parseFile((folder / "reference.json").string());
  const auto cases = reference.root()["encoded"].elements();
  ASSERT_FALSE(cases.empty());
  for (const auto& entry : cases) {
    const std::string text = *entry["text"].asString();
    std::vector<std::int64_t> expected;
    for (const auto& id : entry["ids"].elements()) expected.push_back(*id.asInt());
    EXPECT_EQ(tokenizer.encode(text), expected) << text;
  }
}

// Python's str.lower and unicodedata NFKD over text in the eighteen languages
// (tools/engine/chatterbox/grapheme_text_reference.py).
TEST(TokenizerReferenceTest, GraphemeTextIsLowerCasedAndDecomposedAsPythonDoes) {
  const auto reference = platform::json::JsonDocument::parseFile(
      (std::filesystem::path(SAYL_CHATTERBOX_SAFETENSORS_FIXTURES) / "grapheme_text_reference.json")
          .string());
  const auto cases = reference.root().elements();
  ASSERT_EQ(cases.size(), 18u);
  for (const auto& entry : cases) {
    EXPECT_EQ(lowercasedCompatibilityDecomposed(*entry["text"].asString()),
              *entry["expected"].asString())
        << *entry["language"].asString();
  }
}

}  // namespace
}  // namespace tokenizer_reference_test
}  // namespace corvane
