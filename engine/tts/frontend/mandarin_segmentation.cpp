#include <algorithm>

#include "engine/tts/frontend/mandarin_bopomofo_map.h"
#include "engine/tts/frontend/mandarin_g2p.h"
#include "platform/text/characters.h"
#include "platform/text/utf8_lossy.h"

namespace corvane {

namespace {

using Segments = std::vector<MandarinG2P::Segment>;
using Targets = std::vector<MandarinG2P::PolyphoneTarget>;

std::uint32_t firstScalarOf(std::string_view character) {
  const std::u32string scalars = platform::text::utf32(character);
  return scalars.empty() ? 0 : static_cast<std::uint32_t>(scalars.front());
}

std::string joinedCharacters(const std::vector<std::string>& characters, std::size_t from,
                             std::size_t count) {
  std::string text;
  for (std::size_t i = from; i < from + count; ++i) text += characters[i];
  return text;
}

// One call's segments, targets, literal buffer and pending run.
class Segmenter {
 public:
  Segmenter(const MandarinPinyinDict& dict, const std::optional<MandarinJiebaHmm>& hmm)
      : dict_(dict), hmm_(hmm) {}

  Segments segments;
  Targets targets;
  std::string literal;

  void flushLiteral() {
    if (literal.empty()) return;
    segments.emplace_back(MandarinG2P::LiteralSegment{std::move(literal)});
    literal.clear();
  }

  void addToRun(const std::string& character, std::size_t position) {
    if (run_.empty()) runStart_ = position;
    run_.push_back(character);
  }

  void flushRun() {
    if (run_.empty()) return;
    flushLiteral();
    std::vector<std::string> words;
    if (hmm_) {
      words = hmm_->cut(joinedCharacters(run_, 0, run_.size()));
    } else {
      words = run_;
    }
    std::size_t offset = 0;
    for (const std::string& word : words) {
      // The words are cut from the run, so their characters are the run's next ones.
      std::vector<std::string_view> wordCharacters;
      for (std::size_t bytes = 0, i = offset; i < run_.size() && bytes < word.size(); ++i) {
        wordCharacters.emplace_back(run_[i]);
        bytes += run_[i].size();
      }
      const auto phrase = dict_.phrases.find(word);
      if (wordCharacters.size() >= 2 && phrase != dict_.phrases.end()) {
        segments.emplace_back(MandarinG2P::PinyinSegment{phrase->second, word, std::nullopt});
      } else {
        for (std::size_t j = 0; j < wordCharacters.size(); ++j) {
          const std::string character(wordCharacters[j]);
          const auto readings = dict_.singles.find(firstScalarOf(character));
          if (readings == dict_.singles.end() || readings->second.empty()) {
            segments.emplace_back(MandarinG2P::LiteralSegment{character});
            continue;
          }
          if (readings->second.size() > 1) {
            targets.push_back({segments.size(), runStart_ + offset + j});
          }
          segments.emplace_back(
              MandarinG2P::PinyinSegment{{readings->second.front()}, character, std::nullopt});
        }
      }
      offset += wordCharacters.size();
    }
    run_.clear();
  }

  void appendLexiconTokens(const std::vector<MandarinCustomLexicon::Token>& tokens) {
    std::vector<MandarinPinyinNormalizer::Syllable> syllables;
    std::string text;
    for (const auto& token : tokens) {
      if (const auto* symbols = std::get_if<MandarinCustomLexicon::Bopomofo>(&token)) {
        if (!syllables.empty())
          segments.emplace_back(MandarinG2P::SyllablesSegment{std::move(syllables)});
        syllables.clear();
        text += symbols->text;
      } else {
        if (!text.empty()) segments.emplace_back(MandarinG2P::LiteralSegment{std::move(text)});
        text.clear();
        syllables.push_back(std::get<MandarinPinyinNormalizer::Syllable>(token));
      }
    }
    if (!syllables.empty())
      segments.emplace_back(MandarinG2P::SyllablesSegment{std::move(syllables)});
    if (!text.empty()) segments.emplace_back(MandarinG2P::LiteralSegment{std::move(text)});
  }

 private:
  const MandarinPinyinDict& dict_;
  const std::optional<MandarinJiebaHmm>& hmm_;
  std::vector<std::string> run_;
  std::size_t runStart_ = 0;
};

}  // namespace

std::pair<std::vector<MandarinG2P::Segment>, std::vector<MandarinG2P::PolyphoneTarget>>
MandarinG2P::segment(const std::vector<std::string>& characters) const {
  Segmenter segmenter(dict_, jiebaHmm_);
  const std::size_t n = characters.size();
  segmenter.segments.reserve(n);
  const std::size_t maxPhrase =
      std::max<std::size_t>(static_cast<std::size_t>(dict_.maxPhraseCharCount), 2);
  for (std::size_t position = 0; position < n;) {
    const std::string& c = characters[position];
    const bool isPunctuation = MandarinBopomofoMap::punctuation().contains(c);
    if (isPunctuation || firstScalarOf(c) < 0x80) {
      segmenter.flushRun();
      if (isPunctuation) {
        segmenter.flushLiteral();
        segmenter.segments.emplace_back(PunctuationSegment{c});
      } else {
        segmenter.literal += c;
      }
      ++position;
      continue;
    }
    if (const auto match = customLexicon_.longestMatch(characters, position)) {
      segmenter.flushRun();
      segmenter.flushLiteral();
      segmenter.appendLexiconTokens(match->second);
      position += match->first;
      continue;
    }
    if (n - position < 2) {
      segmenter.addToRun(c, position);
      ++position;
      continue;
    }
    bool matched = false;
    for (std::size_t length = std::min(n - position, maxPhrase); length >= 2; --length) {
      const std::string word = joinedCharacters(characters, position, length);
      if (const auto phrase = dict_.phrases.find(word); phrase != dict_.phrases.end()) {
        segmenter.flushRun();
        segmenter.flushLiteral();
        segmenter.segments.emplace_back(PinyinSegment{phrase->second, word, std::nullopt});
        position += length;
        matched = true;
        break;
      }
    }
    if (!matched) {
      segmenter.addToRun(c, position);
      ++position;
    }
  }
  segmenter.flushRun();
  segmenter.flushLiteral();
  return {std::move(segmenter.segments), std::move(segmenter.targets)};
}

}  // namespace corvane
