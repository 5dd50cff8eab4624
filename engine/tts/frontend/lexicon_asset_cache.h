#pragma once

#include <filesystem>
#include <memory>
#include <mutex>
#include <set>
#include <string>
#include <string_view>

#include "engine/tts/frontend/phoneme_lexicon.h"

namespace corvane {

// The decoded form of "us_lexicon_cache.json": its "lower" and "caseSensitive" objects.
struct CachePayload {
  PhonemeLexicon lower;
  PhonemeLexicon caseSensitive;

  // Throws platform::json::JsonError for text that is not JSON and std::runtime_error naming
  // the member for a missing member or a value of another type.
  static CachePayload decode(std::string_view json);
  std::string encode() const;

  bool operator==(const CachePayload&) const = default;
};

// One synthesis engine's English pronunciation lexicon: read once from the engine's folder and
// filtered to the phoneme tokens its acoustic model knows. Operations run one at a time; the
// maps handed out are shared and never change afterwards.
class LexiconAssetCache {
 public:
  struct Lexicons {
    std::shared_ptr<const PhonemeLexicon> wordToPhonemes;
    std::shared_ptr<const PhonemeLexicon> caseSensitiveWordToPhonemes;
  };

  LexiconAssetCache();

  // Reads "us_lexicon_cache.json" in `folder` unless already loaded with a non-empty
  // case-sensitive map. Throws TTSError::processingFailed: a missing file or an empty "lower"
  // object leaves the state as it was; any other failure empties the cache.
  void load(const std::filesystem::path& folder, const std::set<std::string>& allowedTokens);

  Lexicons lexicons() const;
  std::shared_ptr<const PhonemeLexicon> wordToPhonemes() const;
  std::shared_ptr<const PhonemeLexicon> caseSensitiveWordToPhonemes() const;
  bool isLoaded() const;

 private:
  mutable std::mutex mutex_;
  std::shared_ptr<const PhonemeLexicon> wordToPhonemes_;
  std::shared_ptr<const PhonemeLexicon> caseSensitiveWordToPhonemes_;
  bool isLoaded_ = false;
};

}  // namespace corvane
