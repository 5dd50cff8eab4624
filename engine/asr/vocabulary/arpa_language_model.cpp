#include "engine/asr/vocabulary/arpa_language_model.h"

#include <unicode/uchar.h>
#include <unicode/utf8.h>

#include <charconv>
#include <vector>

#include "engine/asr/vocabulary/arpa_line_reader.h"
#include "engine/foundation/app_logger.h"
#include "platform/text/utf8.h"

namespace corvane {
namespace {

const AppLogger& arpaLogger() {
  static const AppLogger logger("ARPALanguageModel");
  return logger;
}

// Trims white space and line breaks of every script from both ends of valid UTF-8.
std::string_view trimUnicodeSpace(std::string_view text) {
  const auto length = static_cast<std::int32_t>(text.size());
  std::int32_t begin = 0;
  while (begin < length) {
    std::int32_t next = begin;
    UChar32 c = 0;
    U8_NEXT(text.data(), next, length, c);
    if (!u_isUWhiteSpace(c)) break;
    begin = next;
  }
  std::int32_t end = length;
  while (end > begin) {
    std::int32_t previous = end;
    UChar32 c = 0;
    U8_PREV(text.data(), 0, previous, c);
    if (!u_isUWhiteSpace(c)) break;
    end = previous;
  }
  return text.substr(static_cast<std::size_t>(begin), static_cast<std::size_t>(end - begin));
}

// The whole field as a decimal number (an optional leading "+" accepted), or none.
std::optional<float> parseArpaNumber(std::string_view field) {
  if (field.size() > 1 && field.front() == '+' && field[1] != '-' && field[1] != '+') {
    field.remove_prefix(1);
  }
  if (field.empty()) return std::nullopt;
  float value = 0;
  const auto [end, error] = std::from_chars(field.data(), field.data() + field.size(), value);
  if (error != std::errc() || end != field.data() + field.size()) return std::nullopt;
  return value;
}

std::vector<std::string_view> splitAt(std::string_view text, char separator) {
  std::vector<std::string_view> pieces;
  std::size_t start = 0;
  for (;;) {
    const std::size_t at = text.find(separator, start);
    if (at == std::string_view::npos) {
      pieces.push_back(text.substr(start));
      return pieces;
    }
    pieces.push_back(text.substr(start, at - start));
    start = at + 1;
  }
}

// The words and the optional back-off field after the number. Fields are separated by tabs;
// writers that separate the words of an n-gram by spaces put them all in the first field, so
// that field is split at spaces too.
std::vector<std::string_view> ngramFields(const std::vector<std::string_view>& fields) {
  std::vector<std::string_view> result;
  for (std::size_t i = 1; i < fields.size(); ++i) {
    if (i == 1) {
      for (std::string_view word : splitAt(fields[i], ' ')) {
        if (!word.empty()) result.push_back(word);
      }
    } else {
      result.push_back(fields[i]);
    }
  }
  return result;
}

float backoffField(const std::vector<std::string_view>& fields, std::size_t index) {
  if (index >= fields.size()) return 0;
  return parseArpaNumber(fields[index]).value_or(0.0f) * ARPALanguageModel::ln10;
}

std::string printableLine(std::string_view raw) {
  std::string result;
  std::int32_t i = 0;
  const auto length = static_cast<std::int32_t>(raw.size());
  while (i < length) {
    const std::int32_t start = i;
    UChar32 c = 0;
    U8_NEXT(raw.data(), i, length, c);
    if (c < 0) {
      result += "\xEF\xBF\xBD";
    } else {
      result.append(
          raw.substr(static_cast<std::size_t>(start), static_cast<std::size_t>(i - start)));
    }
  }
  return result;
}

void warnMalformed(std::string_view line) {
  arpaLogger().warning("Skipping malformed ARPA line: " + printableLine(line));
}

}  // namespace

ARPAError ARPAError::cannotOpen(const std::filesystem::path& file) {
  return ARPAError(ARPAErrorKind::cannotOpen, "Cannot open ARPA file: " + file.string());
}

ARPALanguageModel ARPALanguageModel::load(const std::filesystem::path& file) {
  const std::unique_ptr<ARPALineReader> reader = ARPALineReader::open(file);
  if (!reader) throw ARPAError::cannotOpen(file);

  Unigrams unigrams;
  Bigrams bigrams;
  std::string section;
  while (std::optional<std::string> raw = reader->nextRawLine()) {
    // A line that is not UTF-8 is one bad line, not the end of the model.
    if (!platform::text::isValidUtf8(*raw)) {
      warnMalformed(*raw);
      continue;
    }
    const std::string_view line = trimUnicodeSpace(*raw);
    if (line.empty() || line.starts_with("\\data\\")) continue;
    if (line == "\\end\\") break;
    if (line.starts_with('\\')) {
      section = line;
      continue;
    }
    if (line.starts_with("ngram ")) continue;

    const std::vector<std::string_view> fields = splitAt(line, '\t');
    const std::optional<float> number = parseArpaNumber(fields.front());
    if (!number) {
      warnMalformed(line);
      continue;
    }
    const float logProb = *number * ln10;
    const std::vector<std::string_view> rest = ngramFields(fields);
    if (section == "\\1-grams:" && !rest.empty()) {
      unigrams.insert_or_assign(std::string(rest[0]), Entry{logProb, backoffField(rest, 1)});
    } else if (section == "\\2-grams:" && rest.size() >= 2) {
      auto inner = bigrams.try_emplace(std::string(rest[0])).first;
      inner->second.insert_or_assign(std::string(rest[1]), Entry{logProb, backoffField(rest, 2)});
    }
  }
  return ARPALanguageModel(std::move(unigrams), std::move(bigrams));
}

float ARPALanguageModel::bigramScore(std::string_view word,
                                     std::optional<std::string_view> previousWord) const {
  float backoff = 0;
  if (previousWord) {
    if (const auto outer = bigrams_.find(*previousWord); outer != bigrams_.end()) {
      if (const auto entry = outer->second.find(word); entry != outer->second.end()) {
        return entry->second.logProb;
      }
    }
    if (const auto previous = unigrams_.find(*previousWord); previous != unigrams_.end()) {
      backoff = previous->second.backoff;
    }
  }
  const auto unigram = unigrams_.find(word);
  return backoff + (unigram != unigrams_.end() ? unigram->second.logProb : unknownWordLogProb);
}

}  // namespace corvane
