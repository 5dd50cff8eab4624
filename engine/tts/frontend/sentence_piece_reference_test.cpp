#include <gtest/gtest.h>

#include <fstream>
#include <iterator>
#include <sstream>
#include <string>
#include <vector>

#include "engine/tts/frontend/sentence_piece_tokenizer.h"

namespace corvane {
namespace {

std::vector<std::string> referenceLines(const std::string& name) {
  std::ifstream file(std::string(CORVANE_SENTENCEPIECE_REFERENCE) + "/" + name);
  std::vector<std::string> lines;
  for (std::string line; std::getline(file, line);) lines.push_back(line);
  return lines;
}

// The model and ids come from sentencepiece's own trainer and encoder
// (tools/engine/tts/make_sentencepiece_reference.py).
TEST(SentencePieceReferenceTest, EncodesLikeSentencepieceOnTheLicenceTexts) {
  std::ifstream modelFile(std::string(CORVANE_SENTENCEPIECE_REFERENCE) + "/tokenizer.model",
                          std::ios::binary);
  const std::string model((std::istreambuf_iterator<char>(modelFile)),
                          std::istreambuf_iterator<char>());
  const SentencePieceTokenizer tokenizer(model);
  const auto texts = referenceLines("lines.txt");
  const auto ids = referenceLines("ids.txt");
  ASSERT_FALSE(texts.empty());
  ASSERT_EQ(texts.size(), ids.size());
  for (std::size_t line = 0; line < texts.size(); ++line) {
    std::vector<int> expected;
    std::istringstream numbers(ids[line]);
    for (int id = 0; numbers >> id;) expected.push_back(id);
    EXPECT_EQ(tokenizer.encodeText(texts[line]), expected) << texts[line];
  }
}

}  // namespace
}  // namespace corvane
