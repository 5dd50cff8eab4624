#include <gtest/gtest.h>

#include <charconv>
#include <fstream>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

#include "engine/asr/vocabulary/bpe_tokenizer.h"

namespace corvane {
namespace bpe_tokenizer_sentencepiece_test {
namespace {

struct Reference {
  std::string text;
  std::vector<int> ids;
};

std::vector<int> idsIn(std::string_view line) {
  std::vector<int> ids;
  const char* at = line.data();
  const char* const end = line.data() + line.size();
  while (at < end) {
    int id = 0;
    const auto [next, error] = std::from_chars(at, end, id);
    if (error != std::errc()) throw std::runtime_error("bad id list: " + std::string(line));
    ids.push_back(id);
    at = next == end ? end : next + 1;
  }
  return ids;
}

std::vector<Reference> references() {
  std::ifstream in(std::string(SAYL_SENTENCEPIECE_REFERENCE_FOLDER) + "/reference.tsv");
  std::vector<Reference> cases;
  for (std::string line; std::getline(in, line);) {
    const std::size_t tab = line.find('\t');
    if (tab == std::string::npos) continue;
    cases.push_back({line.substr(0, tab), idsIn(std::string_view(line).substr(tab + 1))});
  }
  return cases;
}

// The model was trained by sentencepiece on the spelling map's words and written as merges in
// piece order (tools/engine/vocabulary/make_sentencepiece_reference.py); its encoder adds the
// word-boundary marker in front, as the prefixed spelling does.
TEST(BpeTokenizerSentencepiece, IdsEqualThoseOfSentencepiecesEncoder) {
  const BpeTokenizer tokenizer = BpeTokenizer::load(SAYL_SENTENCEPIECE_REFERENCE_FOLDER);
  const std::vector<Reference> cases = references();
  ASSERT_GE(cases.size(), 300u);
  for (const Reference& reference : cases) {
    EXPECT_EQ(tokenizer.encode(reference.text, true), reference.ids) << reference.text;
  }
}

}  // namespace
}  // namespace bpe_tokenizer_sentencepiece_test
}  // namespace corvane
