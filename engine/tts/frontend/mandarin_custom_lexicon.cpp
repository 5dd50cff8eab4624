#include "engine/tts/frontend/mandarin_custom_lexicon.h"

#include <charconv>
#include <set>

#include "engine/tts/frontend/mandarin_bopomofo_map.h"
#include "engine/tts/kokoro/kokoro_ane_error.h"
#include "platform/files/read_file.h"
#include "platform/text/characters.h"
#include "platform/text/utf8.h"

namespace corvane {

namespace {

KokoroAneError lexiconError(const std::string& message) {
  return KokoroAneError::inputProcessingFailed("MandarinCustomLexicon: " + message);
}

std::string lineNumberText(std::size_t number) {
  char digits[24];
  return {digits, std::to_chars(digits, digits + sizeof digits, number).ptr};
}

const std::set<char32_t>& vocabCharacters() {
  static const std::set<char32_t> characters = [] {
    std::set<char32_t> set;
    const auto addAll = [&set](const std::string& text) {
      for (const char32_t c : platform::text::utf32(text)) set.insert(c);
    };
    for (const auto& [initial, symbol] : MandarinBopomofoMap::initials()) addAll(symbol);
    for (const auto& [final, symbol] : MandarinBopomofoMap::finals()) addAll(symbol);
    addAll("12345");
    for (const std::string& mark : MandarinBopomofoMap::punctuation()) addAll(mark);
    return set;
  }();
  return characters;
}

// Tab and the space separators: what a line is trimmed of.
bool isLexiconBlank(char32_t c) {
  return c == U'\t' || c == U' ' || c == U'\u00A0' || c == U'\u1680' ||
         (c >= U'\u2000' && c <= U'\u200A') || c == U'\u202F' || c == U'\u205F' || c == U'\u3000';
}

// Fields are split at any white space, carriage returns included.
bool isFieldSeparator(std::string_view character) {
  return platform::text::isWhitespace(character);
}

}  // namespace

MandarinCustomLexicon::MandarinCustomLexicon(std::map<std::string, std::vector<Token>> entries)
    : entries_(std::move(entries)) {
  for (const auto& [word, tokens] : entries_) {
    maxKeyCharCount_ = std::max(maxKeyCharCount_, platform::text::characterCount(word));
  }
}

const MandarinCustomLexicon& MandarinCustomLexicon::empty() {
  static const MandarinCustomLexicon lexicon;
  return lexicon;
}

MandarinCustomLexicon::Token MandarinCustomLexicon::parseToken(std::string_view text,
                                                               std::string_view word) {
  const std::string quoted = "'" + std::string(word) + "'";
  if (text.empty()) throw lexiconError(quoted + " has an empty token");
  if (text.front() == '@') {
    const std::string_view rest = text.substr(1);
    if (rest.empty()) throw lexiconError(quoted + " has a bare '@' token");
    for (const std::string_view character : platform::text::graphemes(rest)) {
      for (const char32_t c : platform::text::utf32(character)) {
        if (!vocabCharacters().contains(c)) {
          throw lexiconError(quoted + " bopomofo token contains char '" + std::string(character) +
                             "' that is not in the v1.1-zh vocab");
        }
      }
    }
    return Bopomofo{std::string(rest)};
  }
  const auto syllable = MandarinPinyinNormalizer::parseNumbered(text);
  if (!syllable) {
    throw lexiconError(quoted + " has invalid pinyin token '" + std::string(text) +
                       "' (expected base+tone-digit, e.g. 'zi4')");
  }
  if (!MandarinBopomofoMap::encode(syllable->base, syllable->tone, false)) {
    throw lexiconError(quoted + " token '" + std::string(text) +
                       "' parsed but MandarinBopomofoMap can't encode it");
  }
  return *syllable;
}

MandarinCustomLexicon MandarinCustomLexicon::fromTokenTexts(
    const std::map<std::string, std::vector<std::string>>& texts) {
  std::map<std::string, std::vector<Token>> entries;
  for (const auto& [word, tokenTexts] : texts) {
    if (word.empty()) throw lexiconError("empty word");
    if (tokenTexts.empty()) throw lexiconError("'" + word + "' has no tokens");
    std::vector<Token> tokens;
    for (const std::string& text : tokenTexts) tokens.push_back(parseToken(text, word));
    entries[word] = std::move(tokens);
  }
  return MandarinCustomLexicon(std::move(entries));
}

MandarinCustomLexicon MandarinCustomLexicon::parse(std::string_view text) {
  std::map<std::string, std::vector<std::string>> texts;
  std::size_t number = 0;
  for (std::size_t start = 0; start <= text.size();) {
    std::size_t end = text.find('\n', start);
    if (end == std::string_view::npos) end = text.size();
    ++number;
    std::u32string line = platform::text::utf32(text.substr(start, end - start));
    start = end + 1;
    // A carriage return before the line feed ends the line too, so CR LF files read alike.
    if (!line.empty() && line.back() == U'\r') line.pop_back();
    std::size_t first = 0;
    std::size_t last = line.size();
    while (first < last && isLexiconBlank(line[first])) ++first;
    while (last > first && isLexiconBlank(line[last - 1])) --last;
    const std::string trimmed =
        platform::text::utf8(std::u32string_view(line).substr(first, last - first));
    if (trimmed.empty() || trimmed.front() == '#') continue;
    std::vector<std::string> fields;
    std::string field;
    for (const std::string_view character : platform::text::graphemes(trimmed)) {
      if (isFieldSeparator(character)) {
        if (!field.empty()) fields.push_back(std::move(field));
        field.clear();
      } else {
        field += character;
      }
    }
    if (!field.empty()) fields.push_back(std::move(field));
    if (fields.size() < 2) {
      throw lexiconError("line " + lineNumberText(number) + " has no tokens: '" + trimmed + "'");
    }
    if (texts.contains(fields.front())) {
      throw lexiconError("duplicate word '" + fields.front() + "' on line " +
                         lineNumberText(number));
    }
    texts[fields.front()] = std::vector<std::string>(fields.begin() + 1, fields.end());
  }
  return fromTokenTexts(texts);
}

MandarinCustomLexicon MandarinCustomLexicon::load(const std::filesystem::path& file) {
  std::error_code error;
  const auto bytes = platform::files::readWholeFile(file, error);
  if (!bytes) throw std::filesystem::filesystem_error("The lexicon could not be read", file, error);
  if (platform::text::utf8Lossy(*bytes) != *bytes) {
    throw lexiconError("file is not valid UTF-8 at " + file.string());
  }
  return parse(*bytes);
}

std::optional<std::pair<std::size_t, std::vector<MandarinCustomLexicon::Token>>>
MandarinCustomLexicon::longestMatch(const std::vector<std::string>& characters,
                                    std::size_t position) const {
  if (entries_.empty()) return std::nullopt;
  const std::vector<std::string_view> views(characters.begin(), characters.end());
  return longestMatch(views, position);
}

std::optional<std::pair<std::size_t, std::vector<MandarinCustomLexicon::Token>>>
MandarinCustomLexicon::longestMatch(std::span<const std::string_view> characters,
                                    std::size_t position) const {
  if (entries_.empty() || position >= characters.size()) return std::nullopt;
  std::string word;
  for (std::size_t length = std::min(characters.size() - position, maxKeyCharCount_); length >= 1;
       --length) {
    word.clear();
    for (std::size_t i = position; i < position + length; ++i) word += characters[i];
    if (const auto found = entries_.find(word); found != entries_.end()) {
      return std::make_pair(length, found->second);
    }
  }
  return std::nullopt;
}

MandarinCustomLexicon MandarinCustomLexicon::merging(const MandarinCustomLexicon& other) const {
  std::map<std::string, std::vector<Token>> merged = entries_;
  for (const auto& [word, tokens] : other.entries_) merged[word] = tokens;
  return MandarinCustomLexicon(std::move(merged));
}

}  // namespace corvane
