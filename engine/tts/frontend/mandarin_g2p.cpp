#include "engine/tts/frontend/mandarin_g2p.h"

#include <charconv>

#include "engine/foundation/app_logger.h"
#include "engine/tts/frontend/mandarin_bopomofo_map.h"
#include "engine/tts/frontend/mandarin_erhua.h"
#include "engine/tts/frontend/mandarin_g2pw_model.h"
#include "engine/tts/frontend/mandarin_number_normalizer.h"
#include "engine/tts/frontend/mandarin_tone_sandhi.h"
#include "engine/tts/frontend/mandarin_zhuyin_reading.h"
#include "engine/tts/kokoro/kokoro_ane_error.h"
#include "platform/text/characters.h"
#include "platform/text/utf8.h"

namespace corvane {

namespace {

using MandarinPinyinNormalizer::Syllable;

const AppLogger& mandarinG2PLogger() {
  static const AppLogger logger("MandarinG2P");
  return logger;
}

bool isHanzi(char32_t c) {
  return (c >= 0x4E00 && c <= 0x9FFF) || (c >= 0x3400 && c <= 0x4DBF) ||
         (c >= 0xF900 && c <= 0xFAFF) || (c >= 0x20000 && c <= 0x2FA1F) ||
         (c >= 0x30000 && c <= 0x3134F) || c == 0x3007;
}

std::string toneText(int tone) {
  char digits[12];
  return {digits, std::to_chars(digits, digits + sizeof digits, tone).ptr};
}

// Pending syllables of one run, with the last characters of the dictionary words they came from.
class SyllableRun {
 public:
  explicit SyllableRun(std::string& output) : output_(output) {}

  std::vector<Syllable> syllables;
  // The last two words: erhua looks back two characters at most, and every word has one. A run
  // that kept all its words would make a long run of 儿 cost the square of its length.
  std::string characters;

  void addWord(std::string_view word) {
    characters.erase(0, lastWordStart_);
    lastWordStart_ = characters.size();
    characters += word;
  }

  void forgetWords() {
    characters.clear();
    lastWordStart_ = 0;
  }

  void flush() {
    if (!syllables.empty()) {
      MandarinErhua::mergeSuffixes(syllables);
      MandarinToneSandhi::apply(syllables);
    }
    for (const Syllable& syllable : syllables) {
      if (const auto symbols =
              MandarinBopomofoMap::encode(syllable.base, syllable.tone, syllable.erhua)) {
        output_ += *symbols;
      } else {
        mandarinG2PLogger().warning("Mandarin G2P dropped untranslatable syllable '" +
                                    syllable.base + toneText(syllable.tone) + "'");
      }
    }
    syllables.clear();
    forgetWords();
  }

 private:
  std::string& output_;
  std::size_t lastWordStart_ = 0;
};

}  // namespace

MandarinG2P::MandarinG2P(MandarinPinyinDict dict, std::optional<MandarinJiebaHmm> jiebaHmm,
                         std::shared_ptr<MandarinG2pwModel> g2pw,
                         MandarinCustomLexicon customLexicon)
    : dict_(std::make_shared<const MandarinPinyinIndex>(std::move(dict))),
      jiebaHmm_(std::move(jiebaHmm)),
      g2pw_(std::move(g2pw)),
      customLexicon_(std::move(customLexicon)) {}

MandarinG2P::MandarinG2P(MandarinPinyinDict dict, MandarinCustomLexicon customLexicon)
    : MandarinG2P(std::move(dict), std::nullopt, nullptr, std::move(customLexicon)) {}

bool MandarinG2P::containsHanzi(std::string_view text) {
  const std::u32string scalars = platform::text::utf32(text);
  return std::any_of(scalars.begin(), scalars.end(), isHanzi);
}

std::string MandarinG2P::normalizePunctuation(std::string_view text) {
  static const std::map<std::string, std::string, std::less<>> folded{
      {"，", ","}, {"、", ","}, {"。", "."}, {"！", "!"}, {"？", "?"}, {"；", ";"}, {"：", ":"},
      {"（", "("}, {"）", ")"}, {"／", "/"}, {"「", "“"}, {"『", "“"}, {"」", "”"}, {"』", "”"}};
  std::string out;
  bool inWhitespace = false;
  for (const std::string_view character : platform::text::graphemes(text)) {
    if (platform::text::isWhitespace(character)) {
      if (!inWhitespace && !out.empty()) out += ' ';
      inWhitespace = true;
      continue;
    }
    inWhitespace = false;
    // Every folded mark is three bytes long; most characters need no search.
    const auto fold = character.size() == 3 ? folded.find(character) : folded.end();
    if (fold == folded.end()) {
      out += character;
    } else {
      out += fold->second;
    }
  }
  return std::string(platform::text::trimmingWhitespace(out));
}

std::string MandarinG2P::phonemize(std::string_view text) const {
  const std::string normalized = normalizePunctuation(MandarinNumberNormalizer::normalize(text));
  if (normalized.empty()) throw KokoroAneError::inputProcessingFailed("(empty input)");
  const std::vector<std::string_view> characters = platform::text::graphemes(normalized);
  auto [segments, targets] = segmentCharacters(characters);

  if (g2pw_ && !targets.empty()) {
    std::vector<std::int64_t> positions;
    positions.reserve(targets.size());
    for (const PolyphoneTarget& target : targets)
      positions.push_back(static_cast<std::int64_t>(target.charPos));
    // The model sees only its window, so only the window's characters are copied for it.
    const std::vector<std::string> window(
        characters.begin(),
        characters.begin() +
            static_cast<std::ptrdiff_t>(std::min(characters.size(), g2pw_->windowCharacters())));
    try {
      const auto chosen = g2pw_->predict(window, positions);
      for (const PolyphoneTarget& target : targets) {
        const auto label = chosen.find(target.charPos);
        if (label == chosen.end()) continue;
        // The choice joins the syllable run, so erhua and tone sandhi see it like any reading.
        if (const auto syllable = syllableFromZhuyin(label->second)) {
          std::get<PinyinSegment>(segments[target.segmentIdx]).chosen = *syllable;
        } else {
          mandarinG2PLogger().warning("g2pW label '" + label->second +
                                      "' has no pinyin reading; keeping the dictionary's");
        }
      }
    } catch (const std::exception& error) {
      mandarinG2PLogger().warning(std::string("g2pW disambiguation failed (") + error.what() +
                                  ") \u2014 falling back to dict pick");
    }
  }

  std::string output;
  SyllableRun run(output);
  for (const Segment& segment : segments) {
    if (const auto* pinyin = std::get_if<PinyinSegment>(&segment)) {
      const std::size_t first = run.syllables.size();
      if (pinyin->chosen) {
        run.syllables.push_back(*pinyin->chosen);
      } else {
        for (const std::string& reading : pinyin->readings) {
          run.syllables.push_back(MandarinPinyinNormalizer::parseToneMarked(reading));
        }
      }
      const std::size_t count = run.syllables.size() - first;
      if (count > 0 && run.syllables.back().base == "er" &&
          platform::text::characterCount(pinyin->word) == count &&
          MandarinErhua::isErhua(pinyin->word, run.characters)) {
        run.syllables.back().isErhuaSuffix = true;
      }
      run.addWord(pinyin->word);
    } else if (const auto* lexicon = std::get_if<SyllablesSegment>(&segment)) {
      run.syllables.insert(run.syllables.end(), lexicon->syllables.begin(),
                           lexicon->syllables.end());
      run.forgetWords();
    } else {
      run.flush();
      if (const auto* mark = std::get_if<PunctuationSegment>(&segment)) {
        output += mark->text;
      } else {
        output += std::get<LiteralSegment>(segment).text;
      }
    }
  }
  run.flush();
  if (output.empty()) {
    throw KokoroAneError::inputProcessingFailed("Mandarin G2P produced no phonemes for input '" +
                                                std::string(text) + "'");
  }
  return output;
}

}  // namespace corvane
