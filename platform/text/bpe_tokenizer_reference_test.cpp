#include <gtest/gtest.h>

#include "platform/json/json.h"
#include "platform/text/bpe_tokenizer.h"

namespace bpe_tokenizer_reference_test {
namespace {

using platform::text::BpeTokenizer;

// testdata/bpe_reference holds a small byte-level BPE trained by tools/whisper/
// make_test_tokenizer.py (its merges as text, and in pairs/ as pairs) and what the npm package
// @huggingface/tokenizers made of it (tools/whisper/tokenizer_reference.mjs).
const std::string kReferenceFolder = SAYL_BPE_REFERENCE_FOLDER;

std::vector<std::int64_t> idsOf(const platform::json::JsonValue& list) {
  std::vector<std::int64_t> ids;
  for (const auto& id : list.elements()) ids.push_back(*id.asInt());
  return ids;
}

TEST(BpeTokenizerReference, EncodesAndDecodesAsTheReferenceReader) {
  const auto reference =
      platform::json::JsonDocument::parseFile(kReferenceFolder + "/reference.json");
  const auto encoded = reference.root()["encoded"].elements();
  const auto runs = reference.root()["decodedRuns"].elements();
  ASSERT_GE(encoded.size(), 1000u);
  for (const std::string& folder : {kReferenceFolder, kReferenceFolder + "/pairs"}) {
    SCOPED_TRACE(folder);
    const auto tokenizer = BpeTokenizer::fromFolder(folder);
    int mismatches = 0;
    for (const auto& entry : encoded) {
      const std::string text = *entry["text"].asString();
      const std::vector<std::int64_t> ids = idsOf(entry["ids"]);
      const bool same =
          tokenizer->encode(text) == ids && tokenizer->decode(ids) == *entry["decoded"].asString();
      EXPECT_TRUE(same) << "\"" << text << "\"";
      if (!same && ++mismatches > 5) break;
    }
    for (const auto& run : runs) {
      const std::vector<std::int64_t> ids = idsOf(run["ids"]);
      EXPECT_EQ(tokenizer->decode(ids), *run["decoded"].asString())
          << ::testing::PrintToString(ids);
      if (::testing::Test::HasFailure()) break;
    }
  }
}

}  // namespace
}  // namespace bpe_tokenizer_reference_test
