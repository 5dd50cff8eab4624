#pragma once

#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "engine/asr/vocabulary/context_biasing_constants.h"
#include "platform/error/error.h"

namespace corvane {

class CtcTokenizer;
struct CtcModels;
enum class CtcModelVariant;

// One word or phrase the recognizers should prefer where the audio supports it.
class CustomVocabularyTerm {
 public:
  // `textLowercased` is computed from `text`; `minSimilarity` is clamped to [0, 1] (NaN to 0).
  explicit CustomVocabularyTerm(std::string text, std::optional<float> weight = std::nullopt,
                                std::optional<std::vector<std::string>> aliases = std::nullopt,
                                std::optional<std::vector<int>> tokenIds = std::nullopt,
                                std::optional<std::vector<int>> ctcTokenIds = std::nullopt,
                                std::optional<float> minSimilarity = std::nullopt);

  const std::string& text() const { return text_; }
  const std::optional<float>& weight() const { return weight_; }
  const std::optional<std::vector<std::string>>& aliases() const { return aliases_; }
  const std::optional<std::vector<int>>& tokenIds() const { return tokenIds_; }
  const std::optional<std::vector<int>>& ctcTokenIds() const { return ctcTokenIds_; }
  const std::optional<float>& minSimilarity() const { return minSimilarity_; }
  const std::string& textLowercased() const { return textLowercased_; }

  // The term as a JSON object; absent fields are left out.
  std::string jsonText() const;

  bool operator==(const CustomVocabularyTerm&) const = default;

 private:
  std::string text_;
  std::optional<float> weight_;
  std::optional<std::vector<std::string>> aliases_;
  std::optional<std::vector<int>> tokenIds_;
  std::optional<std::vector<int>> ctcTokenIds_;
  std::optional<float> minSimilarity_;
  std::string textLowercased_;
};

enum class CustomVocabularyFileErrorKind { unreadable, tooLarge, notUtf8, invalidJson };

// A vocabulary file that cannot be read, is not UTF-8 text or is not a vocabulary document.
class CustomVocabularyFileError : public platform::KindedError<CustomVocabularyFileErrorKind> {
 public:
  using KindedError::KindedError;
};

// The vocabulary in memory, every setting resolved.
struct CustomVocabularyContext {
  std::vector<CustomVocabularyTerm> terms;
  float alpha = ContextBiasingConstants::defaultAlpha;
  float minCtcScore = ContextBiasingConstants::defaultMinCtcScore;
  float minSimilarity = ContextBiasingConstants::defaultMinSimilarity;
  float minCombinedConfidence = ContextBiasingConstants::defaultMinCombinedConfidence;
  int minTermLength = ContextBiasingConstants::defaultMinTermLength;

  // Files larger than this are refused; a vocabulary is a list of words.
  static constexpr std::uintmax_t maxFileBytes = 16u << 20;

  // Chooses the format by the first byte that is not blank (after a byte-order mark): "{" is
  // JSON, anything else a term list.
  static CustomVocabularyContext load(const std::filesystem::path& file);
  static CustomVocabularyContext loadJSON(const std::filesystem::path& file);
  static CustomVocabularyContext loadTermList(const std::filesystem::path& file);

  // The text with control characters dropped (and, where there were any, every white space but
  // the plain space), and the warnings about it.
  static std::pair<std::string, std::vector<std::string>> sanitizeTermText(std::string_view text);

  struct FillResult;
  // Spells every term without CTC token ids with the tokenizer (marker in front); terms that
  // spell to nothing are dropped and their texts returned.
  FillResult fillingCtcTokenIds(const CtcTokenizer& tokenizer) const;

  // Prepares and loads the variant's CTC models, loads the vocabulary file and spells every
  // term with the tokenizer of the folder the models came from.
  static std::pair<CustomVocabularyContext, CtcModels> loadWithCtcTokens(
      const std::filesystem::path& path, CtcModelVariant variant);

  bool operator==(const CustomVocabularyContext&) const = default;
};

struct CustomVocabularyContext::FillResult {
  CustomVocabularyContext context;
  int tokenizedCount = 0;
  std::vector<std::string> droppedTexts;
};

}  // namespace corvane
