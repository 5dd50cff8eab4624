#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <utility>
#include <variant>
#include <vector>

#include "engine/tts/frontend/mandarin_custom_lexicon.h"
#include "engine/tts/frontend/mandarin_jieba_hmm.h"
#include "engine/tts/frontend/mandarin_pinyin_dict.h"
#include "engine/tts/frontend/mandarin_pinyin_normalizer.h"

namespace corvane {

class MandarinG2pwModel;

// Mandarin text to the phoneme string of the Kokoro Mandarin voices: numbers as words,
// punctuation folded, segmentation by the custom lexicon, the phrase dictionary and the HMM,
// polyphones decided by the polyphone model, then erhua, tone sandhi and the vocabulary's
// symbols. A value; copies share the polyphone model.
class MandarinG2P {
 public:
  // A dictionary reading of a word or one character; `chosen` is the polyphone model's reading
  // of a one-character word, which takes the place of the first reading.
  struct PinyinSegment {
    std::vector<std::string> readings;
    std::string word;
    std::optional<MandarinPinyinNormalizer::Syllable> chosen;
    bool operator==(const PinyinSegment&) const = default;
  };
  struct SyllablesSegment {
    std::vector<MandarinPinyinNormalizer::Syllable> syllables;
    bool operator==(const SyllablesSegment&) const = default;
  };
  struct PunctuationSegment {
    std::string text;
    bool operator==(const PunctuationSegment&) const = default;
  };
  struct LiteralSegment {
    std::string text;
    bool operator==(const LiteralSegment&) const = default;
  };
  using Segment = std::variant<PinyinSegment, SyllablesSegment, PunctuationSegment, LiteralSegment>;

  // A character read alone with more than one reading: where its segment is, and where the
  // character is in the whole text.
  struct PolyphoneTarget {
    std::size_t segmentIdx = 0;
    std::size_t charPos = 0;
    bool operator==(const PolyphoneTarget&) const = default;
  };

  MandarinG2P(MandarinPinyinDict dict, std::optional<MandarinJiebaHmm> jiebaHmm,
              std::shared_ptr<MandarinG2pwModel> g2pw,
              MandarinCustomLexicon customLexicon = MandarinCustomLexicon::empty());
  MandarinG2P(MandarinPinyinDict dict, MandarinCustomLexicon customLexicon);

  const MandarinCustomLexicon& customLexicon() const { return customLexicon_; }
  void setCustomLexicon(MandarinCustomLexicon lexicon) { customLexicon_ = std::move(lexicon); }

  // Throws KokoroAneError inputProcessingFailed for a text with nothing to say.
  std::string phonemize(std::string_view text) const;
  std::pair<std::vector<Segment>, std::vector<PolyphoneTarget>> segment(
      const std::vector<std::string>& characters) const;

  static bool containsHanzi(std::string_view text);
  static std::string normalizePunctuation(std::string_view text);

 private:
  std::pair<std::vector<Segment>, std::vector<PolyphoneTarget>> segmentCharacters(
      std::span<const std::string_view> characters) const;

  std::shared_ptr<const MandarinPinyinIndex> dict_;
  std::optional<MandarinJiebaHmm> jiebaHmm_;
  std::shared_ptr<MandarinG2pwModel> g2pw_;
  MandarinCustomLexicon customLexicon_;
};

}  // namespace corvane
