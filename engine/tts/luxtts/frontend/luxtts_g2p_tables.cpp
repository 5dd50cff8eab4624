#include "engine/tts/luxtts/frontend/luxtts_g2p_tables.h"

#include <zlib.h>

#include <algorithm>
#include <array>
#include <cerrno>
#include <cstdint>
#include <cstring>
#include <stdexcept>
#include <system_error>

#include "engine/foundation/resource_bundle.h"
#include "engine/tts/luxtts/luxtts_error.h"
#include "platform/files/read_file.h"
#include "platform/json/json.h"
#include "platform/json/json_arrays.h"
#include "platform/text/number_text.h"
#include "platform/text/utf8.h"

namespace corvane::LuxTtsG2pResources {

namespace {

// The shipped lexicon inflates to a few megabytes; a stream that grows far beyond that is not
// a lexicon and must not exhaust memory.
constexpr std::size_t maximumLexiconBytes = std::size_t{256} << 20;
constexpr std::size_t expectedLexiconEntries = 140000;

std::string readResourceFile(const std::filesystem::path& file) {
  std::error_code error;
  std::optional<std::string> contents = platform::files::readWholeFile(file, error);
  if (!contents) throw std::filesystem::filesystem_error("cannot read", file, error);
  return std::move(*contents);
}

std::optional<std::string_view> optionalField(std::string_view field) {
  if (field.empty()) return std::nullopt;
  return field;
}

LuxTtsError malformedAux() { return LuxTtsError::tokenizerFailed("malformed G2P aux JSON"); }

std::optional<std::string> stringMember(const platform::json::JsonValue& object,
                                        std::string_view key) {
  const platform::json::JsonValue value = object[key];
  return value.isString() ? value.asString() : std::nullopt;
}

std::unordered_set<std::string> stringSet(const platform::json::JsonValue& array) {
  const auto strings = platform::json::stringElements(array);
  if (!strings) throw malformedAux();
  return std::unordered_set<std::string>(strings->begin(), strings->end());
}

}  // namespace

std::string inflateLexicon(std::string_view compressed) {
  z_stream stream{};
  if (inflateInit2(&stream, -15) != Z_OK) {
    throw LuxTtsError::tokenizerFailed("cannot decompress lexicon: no inflater");
  }
  stream.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(compressed.data()));
  stream.avail_in = static_cast<uInt>(compressed.size());
  // Text of this kind deflates to a third or a quarter: eight times the input rarely grows.
  std::string text(
      std::min(std::max<std::size_t>(compressed.size() * 8, 4096), maximumLexiconBytes), '\0');
  std::string failure;
  while (true) {
    if (stream.total_out == text.size()) {
      if (text.size() >= maximumLexiconBytes) {
        failure =
            "inflated size exceeds " + platform::text::integerText(maximumLexiconBytes) + " bytes";
        break;
      }
      text.resize(std::min(text.size() * 2, maximumLexiconBytes));
    }
    stream.next_out = reinterpret_cast<Bytef*>(text.data() + stream.total_out);
    stream.avail_out = static_cast<uInt>(text.size() - stream.total_out);
    const int status = inflate(&stream, Z_NO_FLUSH);
    if (status == Z_STREAM_END) break;
    if (status == Z_OK || (status == Z_BUF_ERROR && stream.avail_out == 0)) continue;
    failure = stream.msg != nullptr ? stream.msg : "truncated stream";
    break;
  }
  text.resize(stream.total_out);
  inflateEnd(&stream);
  if (!failure.empty()) throw LuxTtsError::tokenizerFailed("cannot decompress lexicon: " + failure);
  return text;
}

void parseLexicon(std::string lexicon, LuxTtsG2pTables& tables) {
  tables.lexiconText = std::make_shared<const std::string>(std::move(lexicon));
  const std::string_view text = *tables.lexiconText;
  std::vector<LuxTtsLexicon::Entry> entries;
  entries.reserve(expectedLexiconEntries);
  std::size_t start = 0;
  while (start < text.size()) {
    std::size_t end = text.find('\n', start);
    if (end == std::string_view::npos) end = text.size();
    std::string_view line = text.substr(start, end - start);
    start = end + 1;
    // A lexicon saved with CR LF line ends must still split into lines; a CR elsewhere is data.
    if (end < text.size() && !line.empty() && line.back() == '\r') line.remove_suffix(1);
    if (line.empty()) continue;
    // Columns after the eighth are ignored; missing ones stay empty.
    std::array<std::string_view, 8> fields{};
    std::size_t fieldCount = 0;
    std::size_t fieldStart = 0;
    while (fieldCount < fields.size()) {
      const std::size_t tab = line.find('\t', fieldStart);
      fields[fieldCount++] =
          line.substr(fieldStart, tab == std::string_view::npos ? line.npos : tab - fieldStart);
      if (tab == std::string_view::npos) break;
      fieldStart = tab + 1;
    }
    if (fieldCount < 2) continue;
    LuxTtsLexiconRow row{fields[1],
                         optionalField(fields[2]),
                         optionalField(fields[3]),
                         optionalField(fields[4]),
                         optionalField(fields[5]),
                         optionalField(fields[6]),
                         optionalField(fields[7])};
    entries.emplace_back(fields[0], row);
  }
  tables.entries = LuxTtsLexicon(std::move(entries));
}

void parseAux(std::string_view json, LuxTtsG2pTables& tables) {
  const platform::json::JsonDocument document = platform::json::JsonDocument::parse(json);
  const platform::json::JsonValue root = document.root();
  if (!root.isObject()) throw malformedAux();
  const platform::json::JsonValue phrases = root["phrases"];
  const platform::json::JsonValue homographs = root["homographs"];
  const platform::json::JsonValue flagSets = root["flag_sets"];
  const platform::json::JsonValue letters = root["letters"];
  if (!phrases.isObject() || !homographs.isObject() || !flagSets.isObject() ||
      !letters.isObject()) {
    throw malformedAux();
  }

  for (const auto& [phrase, value] : phrases.members()) {
    if (!value.isObject()) throw malformedAux();
    LuxTtsPhraseEntry entry{stringMember(value, "mid"),
                            stringMember(value, "midcap"),
                            stringMember(value, "final"),
                            stringMember(value, "vowel"),
                            stringMember(value, "start"),
                            stringMember(value, "startcap"),
                            stringMember(value, "r"),
                            false,
                            {}};
    const platform::json::JsonValue flags = value["flags"];
    if (flags.isArray()) {
      for (const platform::json::JsonValue& flag : flags.elements()) {
        if (flag.asString() == "$atend") entry.atEndOnly = true;
      }
    }
    std::size_t wordStart = 0;
    while (wordStart <= phrase.size()) {
      std::size_t space = phrase.find(' ', wordStart);
      if (space == std::string::npos) space = phrase.size();
      if (space > wordStart) entry.flagWords.push_back(phrase.substr(wordStart, space - wordStart));
      wordStart = space + 1;
    }
    tables.maxPhraseLength =
        std::max(tables.maxPhraseLength, static_cast<std::int64_t>(entry.flagWords.size()));
    tables.phrases.insert_or_assign(phrase, std::move(entry));
  }

  for (const auto& [word, forms] : homographs.members()) {
    if (!forms.isObject()) throw malformedAux();
    auto& table = tables.homographs[word];
    for (const auto& [form, pronunciation] : forms.members()) {
      if (!pronunciation.isString()) throw malformedAux();
      table.insert_or_assign(form, *pronunciation.asString());
    }
  }

  std::unordered_map<std::string, std::unordered_set<std::string>> sets;
  for (const auto& [name, words] : flagSets.members()) {
    if (!words.isArray()) throw malformedAux();
    sets[name] = stringSet(words);
  }
  tables.verbf = sets["verbf"];
  tables.verbsf = sets["verbsf"];
  tables.nounf = sets["nounf"];
  tables.pastf = sets["pastf"];
  tables.verbextend = sets["verbextend"];
  tables.pauseWords = sets["pause"];
  tables.pauseWords.insert(sets["brk"].begin(), sets["brk"].end());
  tables.allcapsWords = sets["allcaps"];
  tables.allcapsWords.insert(sets["abbrev"].begin(), sets["abbrev"].end());

  for (const auto& [letter, pronunciation] : letters.members()) {
    if (!pronunciation.isString()) throw malformedAux();
    tables.letters.insert_or_assign(letter, *pronunciation.asString());
  }
}

LuxTtsG2pTables load(const ResourceBundle& bundle) {
  const auto lexiconFile = bundle.url(lexiconName, lexiconExtension);
  const auto auxFile = bundle.url(auxName, auxExtension);
  if (!lexiconFile || !auxFile) {
    throw LuxTtsError::tokenizerFailed("bundled G2P resources missing");
  }
  LuxTtsG2pTables tables;
  std::string lexicon = inflateLexicon(readResourceFile(*lexiconFile));
  if (lexicon.size() > static_cast<std::size_t>(INT32_MAX) ||
      !platform::text::isValidUtf8(lexicon)) {
    throw LuxTtsError::tokenizerFailed("lexicon is not UTF-8");
  }
  parseLexicon(std::move(lexicon), tables);
  parseAux(readResourceFile(*auxFile), tables);
  return tables;
}

}  // namespace corvane::LuxTtsG2pResources

namespace corvane {

LuxTtsLexicon::LuxTtsLexicon(std::vector<Entry> entries) : entries_(std::move(entries)) {
  const auto wordOrder = [](const Entry& a, const Entry& b) { return a.first < b.first; };
  const bool strictlySorted =
      std::adjacent_find(entries_.begin(), entries_.end(), [](const Entry& a, const Entry& b) {
        return !(a.first < b.first);
      }) == entries_.end();
  if (strictlySorted) return;
  std::stable_sort(entries_.begin(), entries_.end(), wordOrder);
  // Of equal words the last given is the one kept: it ends its run after the stable sort.
  std::vector<Entry> kept;
  kept.reserve(entries_.size());
  for (std::size_t index = 0; index < entries_.size(); ++index) {
    if (index + 1 < entries_.size() && entries_[index + 1].first == entries_[index].first) continue;
    kept.push_back(entries_[index]);
  }
  entries_ = std::move(kept);
}

const LuxTtsLexiconRow* LuxTtsLexicon::find(std::string_view word) const {
  const auto found =
      std::lower_bound(entries_.begin(), entries_.end(), word,
                       [](const Entry& entry, std::string_view key) { return entry.first < key; });
  return found != entries_.end() && found->first == word ? &found->second : nullptr;
}

const LuxTtsLexiconRow& LuxTtsLexicon::at(std::string_view word) const {
  const LuxTtsLexiconRow* row = find(word);
  if (row == nullptr) throw std::out_of_range("The lexicon has no row for this word.");
  return *row;
}

}  // namespace corvane
