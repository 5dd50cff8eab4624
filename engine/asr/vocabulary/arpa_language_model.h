#pragma once

#include <filesystem>
#include <map>
#include <optional>
#include <string>
#include <string_view>

#include "platform/error/error.h"

namespace corvane {

enum class ARPAErrorKind { cannotOpen };

class ARPAError : public platform::KindedError<ARPAErrorKind> {
 public:
  using KindedError::KindedError;

  // "Cannot open ARPA file: " followed by the path.
  static ARPAError cannotOpen(const std::filesystem::path& file);
};

// A word bigram model read from an ARPA back-off file; higher orders in the file are read over.
// Probabilities are kept as natural logarithms.
class ARPALanguageModel {
 public:
  struct Entry {
    float logProb = 0;
    float backoff = 0;

    bool operator==(const Entry&) const = default;
  };

  // Keyed by text with transparent lookup, so scoring takes views and allocates nothing.
  using Unigrams = std::map<std::string, Entry, std::less<>>;
  using Bigrams = std::map<std::string, Unigrams, std::less<>>;

  static constexpr float ln10 = 2.3025851f;
  static constexpr float unknownWordLogProb = -23.026f;

  ARPALanguageModel() = default;
  ARPALanguageModel(Unigrams unigrams, Bigrams bigrams)
      : unigrams_(std::move(unigrams)), bigrams_(std::move(bigrams)) {}

  // Throws ARPAError when the file cannot be opened. Lines that do not parse (or are not UTF-8)
  // are skipped with a warning.
  static ARPALanguageModel load(const std::filesystem::path& file);

  // The natural-log score of `word` after `previousWord`, backing off to the unigram.
  float bigramScore(std::string_view word, std::optional<std::string_view> previousWord) const;

  const Unigrams& unigrams() const { return unigrams_; }
  const Bigrams& bigrams() const { return bigrams_; }

 private:
  Unigrams unigrams_;
  Bigrams bigrams_;
};

}  // namespace corvane
