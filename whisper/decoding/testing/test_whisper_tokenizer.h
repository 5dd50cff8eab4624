#pragma once

#include <cstdint>
#include <map>
#include <string>
#include <unordered_set>

#include "whisper/decoding/whisper_tokenizer.h"

namespace larkspur::testing {

// A small Whisper-shaped vocabulary for tests: 20 text pieces, then the special tokens, then the
// 1501 timestamps "<|0.00|>" … "<|30.00|>". Texts decode by joining the pieces.
class TestWhisperTokenizer final : public WhisperTokenizer {
 public:
  static constexpr std::int64_t kHello = 1;
  static constexpr std::int64_t kWorld = 2;
  static constexpr std::int64_t kThe = 3;
  static constexpr std::int64_t kQuick = 4;
  static constexpr std::int64_t kPeriod = 5;
  static constexpr std::int64_t kSpace = 6;
  static constexpr std::int64_t kFox = 7;
  static constexpr std::int64_t kEnd = 20;
  static constexpr std::int64_t kStartOfTranscript = 21;
  static constexpr std::int64_t kEnglish = 22;
  static constexpr std::int64_t kGerman = 23;
  static constexpr std::int64_t kFrench = 24;
  // A language token whose code the engine's language table lacks.
  static constexpr std::int64_t kUnlisted = 25;
  static constexpr std::int64_t kTranslate = 26;
  static constexpr std::int64_t kTranscribe = 27;
  static constexpr std::int64_t kStartOfPrevious = 28;
  static constexpr std::int64_t kNoSpeech = 29;
  static constexpr std::int64_t kNoTimestamps = 30;
  static constexpr std::int64_t kTimeBegin = 31;
  static constexpr std::int64_t kVocabularySize = kTimeBegin + 1501;

  static constexpr std::int64_t timestamp(std::int64_t steps) { return kTimeBegin + steps; }

  TestWhisperTokenizer();

  std::vector<std::int64_t> encode(std::string_view text) const override;
  std::string decode(std::span<const std::int64_t> tokens) const override;
  std::optional<std::int64_t> convertTokenToId(std::string_view token) const override;
  std::optional<std::string> convertIdToToken(std::int64_t id) const override;
  const SpecialTokens& specialTokens() const override { return specialTokens_; }
  const std::unordered_set<std::int64_t>& allLanguageTokens() const override {
    return languageTokens_;
  }
  WordTokens splitToWordTokens(std::span<const std::int64_t> tokenIds) const override;

 private:
  SpecialTokens specialTokens_;
  std::unordered_set<std::int64_t> languageTokens_;
  std::map<std::int64_t, std::string> pieces_;
};

}  // namespace larkspur::testing
