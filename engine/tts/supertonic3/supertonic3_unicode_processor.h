#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace corvane {

// The engine reads text character by character: this cuts a caller's text into chunks one pass
// of the models can take, and turns a chunk into the id row and mask the text models read.
class Supertonic3UnicodeProcessor {
 public:
  struct Encoded {
    // One row per text, each maxTextLength ids, zeros after the text.
    std::vector<std::vector<std::int64_t>> textIds;
    // One [1, maxTextLength] mask per text: ones over the text's positions.
    std::vector<std::vector<std::vector<float>>> textMask;
  };

  // The contents of "unicode_indexer.json": the id of code point c is indexer[c].
  explicit Supertonic3UnicodeProcessor(std::vector<std::int64_t> indexer)
      : indexer_(std::move(indexer)) {}

  const std::vector<std::int64_t>& indexer() const { return indexer_; }

  // Paragraphs, then sentences, then comma-separated parts, then words, packed greedily into
  // chunks of at most `maxLength` user-perceived characters (a single longer word stays whole).
  static std::vector<std::string> splitIntoChunks(std::string_view text, int maxLength);

  // Chunks whose normalised, tagged form would not fit the id row are cut further, at words
  // where a word boundary serves, else by characters, so no part of the text is dropped.
  static std::vector<std::string> fitToTextLength(const std::vector<std::string>& chunks,
                                                  std::string_view language);

  // Throws Supertonic3Error unsupportedLanguage for a code the models do not know.
  Encoded process(const std::vector<std::string>& texts,
                  const std::vector<std::string>& languages) const;

  // The normalised text wrapped in "<lang>" ... "</lang>".
  static std::string preprocess(std::string_view text, std::string_view language);

  static std::vector<std::vector<std::vector<float>>> makeTextMask(
      const std::vector<std::int64_t>& lengths, int length);

 private:
  std::vector<std::int64_t> indexer_;
};

}  // namespace corvane
