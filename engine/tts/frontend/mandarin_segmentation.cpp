#include <algorithm>
#include <unordered_set>

#include "engine/tts/frontend/mandarin_bopomofo_map.h"
#include "engine/tts/frontend/mandarin_g2p.h"

namespace corvane {

namespace {

using Segments = std::vector<MandarinG2P::Segment>;
using Targets = std::vector<MandarinG2P::PolyphoneTarget>;

// The kept punctuation by hashed views: every character of the text is asked.
bool isKeptPunctuation(std::string_view character) {
  static const std::unordered_set<std::string_view> marks = [] {
    std::unordered_set<std::string_view> views;
    for (const std::string& mark : MandarinBopomofoMap::punctuation()) views.insert(mark);
    return views;
  }();
  return marks.contains(character);
}

// The characters laid end to end, so any window of them is a view rather than a new string.
class JoinedCharacters {
 public:
  explicit JoinedCharacters(std::span<const std::string_view> characters) {
    starts_.reserve(characters.size() + 1);
    for (const std::string_view character : characters) {
      starts_.push_back(text_.size());
      text_ += character;
    }
    starts_.push_back(text_.size());
  }

  std::string_view rest(std::size_t from) const {
    return std::string_view(text_).substr(starts_[from]);
  }
  std::string_view window(std::size_t from, std::size_t count) const {
    return std::string_view(text_).substr(starts_[from], starts_[from + count] - starts_[from]);
  }

 private:
  std::string text_;
  std::vector<std::size_t> starts_;
};

// One call's segments, targets, literal buffer and pending run.
class Segmenter {
 public:
  Segmenter(const MandarinPinyinIndex& dict, const std::optional<MandarinJiebaHmm>& hmm)
      : dict_(dict), hmm_(hmm) {}

  Segments segments;
  Targets targets;
  std::string literal;

  void flushLiteral() {
    if (literal.empty()) return;
    segments.emplace_back(MandarinG2P::LiteralSegment{std::move(literal)});
    literal.clear();
  }

  void addToRun(std::string_view character, std::size_t position) {
    if (run_.empty()) runStart_ = position;
    run_.push_back(character);
  }

  void flushRun() {
    if (run_.empty()) return;
    flushLiteral();
    std::vector<std::string> words;
    if (hmm_) {
      words = hmm_->cut(run_);
    } else {
      words.assign(run_.begin(), run_.end());
    }
    std::size_t offset = 0;
    for (const std::string& word : words) {
      // The words are cut from the run, so their characters are the run's next ones.
      std::size_t count = 0;
      for (std::size_t bytes = 0; offset + count < run_.size() && bytes < word.size(); ++count) {
        bytes += run_[offset + count].size();
      }
      const std::vector<std::string>* phrase = count >= 2 ? dict_.phrase(word) : nullptr;
      if (phrase != nullptr) {
        segments.emplace_back(MandarinG2P::PinyinSegment{*phrase, word, std::nullopt});
      } else {
        for (std::size_t j = 0; j < count; ++j) {
          const std::string_view character = run_[offset + j];
          const std::vector<std::string>* readings = dict_.single(mandarinFirstScalar(character));
          if (readings == nullptr || readings->empty()) {
            segments.emplace_back(MandarinG2P::LiteralSegment{std::string(character)});
            continue;
          }
          if (readings->size() > 1) {
            targets.push_back({segments.size(), runStart_ + offset + j});
          }
          segments.emplace_back(MandarinG2P::PinyinSegment{
              {readings->front()}, std::string(character), std::nullopt});
        }
      }
      offset += count;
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
  const MandarinPinyinIndex& dict_;
  const std::optional<MandarinJiebaHmm>& hmm_;
  std::vector<std::string_view> run_;
  std::size_t runStart_ = 0;
};

}  // namespace

std::pair<std::vector<MandarinG2P::Segment>, std::vector<MandarinG2P::PolyphoneTarget>>
MandarinG2P::segment(const std::vector<std::string>& characters) const {
  const std::vector<std::string_view> views(characters.begin(), characters.end());
  return segmentCharacters(views);
}

std::pair<std::vector<MandarinG2P::Segment>, std::vector<MandarinG2P::PolyphoneTarget>>
MandarinG2P::segmentCharacters(std::span<const std::string_view> characters) const {
  Segmenter segmenter(*dict_, jiebaHmm_);
  const JoinedCharacters joined(characters);
  const std::size_t n = characters.size();
  segmenter.segments.reserve(n);
  const std::size_t maxPhrase =
      std::max<std::size_t>(static_cast<std::size_t>(dict_->dict().maxPhraseCharCount), 2);
  for (std::size_t position = 0; position < n;) {
    const std::string_view c = characters[position];
    const bool isPunctuation = isKeptPunctuation(c);
    if (isPunctuation || mandarinFirstScalar(c) < 0x80) {
      segmenter.flushRun();
      if (isPunctuation) {
        segmenter.flushLiteral();
        segmenter.segments.emplace_back(PunctuationSegment{std::string(c)});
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
    const std::size_t longest = dict_->longestPhraseBytes(joined.rest(position));
    for (std::size_t length = std::min(n - position, maxPhrase); length >= 2; --length) {
      const std::string_view word = joined.window(position, length);
      if (word.size() > longest) continue;
      if (const std::vector<std::string>* phrase = dict_->phrase(word)) {
        segmenter.flushRun();
        segmenter.flushLiteral();
        segmenter.segments.emplace_back(PinyinSegment{*phrase, std::string(word), std::nullopt});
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
