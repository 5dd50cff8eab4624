#include <unicode/utf8.h>

#include <cmath>
#include <fstream>
#include <sstream>

#include "engine/asr/vocabulary/custom_vocabulary.h"
#include "engine/foundation/app_logger.h"
#include "platform/json/json.h"
#include "platform/json/json_arrays.h"
#include "platform/text/characters.h"
#include "platform/text/utf8.h"

namespace corvane {
namespace {

using platform::json::JsonValue;
using ErrorKind = CustomVocabularyFileErrorKind;

constexpr std::string_view byteOrderMark = "\xEF\xBB\xBF";

std::string readVocabularyFile(const std::filesystem::path& file) {
  std::error_code error;
  const std::uintmax_t size = std::filesystem::file_size(file, error);
  if (!error && size > CustomVocabularyContext::maxFileBytes) {
    throw CustomVocabularyFileError(ErrorKind::tooLarge,
                                    "The vocabulary file is too large: " + file.string());
  }
  std::ifstream stream(file, std::ios::binary);
  if (!stream) {
    throw CustomVocabularyFileError(ErrorKind::unreadable,
                                    "The vocabulary file could not be read: " + file.string());
  }
  std::ostringstream bytes;
  bytes << stream.rdbuf();
  if (stream.bad()) {
    throw CustomVocabularyFileError(ErrorKind::unreadable,
                                    "The vocabulary file could not be read: " + file.string());
  }
  std::string text = std::move(bytes).str();
  // A byte-order mark says nothing about the format; without this a JSON file saved with one
  // would be read as a term list of JSON lines.
  if (text.starts_with(byteOrderMark)) text.erase(0, byteOrderMark.size());
  return text;
}

[[noreturn]] void throwInvalidJson(const std::string& what) {
  throw CustomVocabularyFileError(ErrorKind::invalidJson,
                                  "The vocabulary file is not a vocabulary document: " + what);
}

bool isAbsentOrNull(const JsonValue& value) { return value.isAbsent() || value.isNull(); }

std::optional<float> optionalFloat(const JsonValue& value, const char* key) {
  if (isAbsentOrNull(value)) return std::nullopt;
  if (!value.isNumber()) throwInvalidJson(std::string("\"") + key + "\" is not a number");
  return static_cast<float>(*value.asDouble());
}

std::optional<int> optionalInt(const JsonValue& value, const char* key) {
  if (isAbsentOrNull(value)) return std::nullopt;
  const std::optional<double> number = value.asDouble();
  if (!number || std::trunc(*number) != *number || std::abs(*number) > 2147483647.0) {
    throwInvalidJson(std::string("\"") + key + "\" is not an integer");
  }
  return static_cast<int>(*number);
}

std::optional<std::vector<int>> optionalIds(const JsonValue& value, const char* key) {
  if (isAbsentOrNull(value)) return std::nullopt;
  if (!value.isArray()) throwInvalidJson(std::string("\"") + key + "\" is not an array");
  std::vector<int> ids;
  for (const JsonValue& element : value.elements()) ids.push_back(*optionalInt(element, key));
  return ids;
}

std::optional<std::vector<std::string>> optionalStrings(const JsonValue& value, const char* key) {
  if (isAbsentOrNull(value)) return std::nullopt;
  if (!value.isArray()) throwInvalidJson(std::string("\"") + key + "\" is not an array");
  auto strings = platform::json::stringElements(value);
  if (!strings) throwInvalidJson(std::string("\"") + key + "\" holds a non-string");
  return strings;
}

// Sanitised aliases that are not empty; none left means absent.
std::optional<std::vector<std::string>> sanitizedAliases(
    const std::optional<std::vector<std::string>>& aliases) {
  if (!aliases) return std::nullopt;
  std::vector<std::string> kept;
  for (const std::string& alias : *aliases) {
    std::string text = CustomVocabularyContext::sanitizeTermText(alias).first;
    if (!text.empty()) kept.push_back(std::move(text));
  }
  if (kept.empty()) return std::nullopt;
  return kept;
}

// Lines split at every newline character: LF, VT, FF, CR, NEL, LS and PS.
std::vector<std::string_view> termListLines(std::string_view text) {
  std::vector<std::string_view> lines;
  std::size_t start = 0;
  std::int32_t i = 0;
  const auto length = static_cast<std::int32_t>(text.size());
  while (i < length) {
    const std::int32_t at = i;
    UChar32 c = 0;
    U8_NEXT(text.data(), i, length, c);
    if ((c >= 0x0A && c <= 0x0D) || c == 0x85 || c == 0x2028 || c == 0x2029) {
      lines.push_back(text.substr(start, static_cast<std::size_t>(at) - start));
      start = static_cast<std::size_t>(i);
    }
  }
  lines.push_back(text.substr(start));
  return lines;
}

}  // namespace

CustomVocabularyContext CustomVocabularyContext::load(const std::filesystem::path& file) {
  const std::string text = readVocabularyFile(file);
  const std::size_t first = text.find_first_not_of(" \t\n\r");
  if (first != std::string::npos && text[first] == '{') return loadJSON(file);
  return loadTermList(file);
}

CustomVocabularyContext CustomVocabularyContext::loadJSON(const std::filesystem::path& file) {
  const AppLogger logger("CustomVocabulary");
  const std::string text = readVocabularyFile(file);
  platform::json::JsonDocument document = [&] {
    try {
      return platform::json::JsonDocument::parse(text);
    } catch (const platform::json::JsonError& error) {
      throwInvalidJson(error.what());
    }
  }();
  const JsonValue root = document.root();
  if (!root.isObject()) throwInvalidJson("the root is not an object");
  const JsonValue terms = root["terms"];
  if (!terms.isArray()) throwInvalidJson("\"terms\" is missing or not an array");

  CustomVocabularyContext context;
  context.alpha = optionalFloat(root["alpha"], "alpha").value_or(context.alpha);
  context.minCtcScore =
      optionalFloat(root["minCtcScore"], "minCtcScore").value_or(context.minCtcScore);
  context.minSimilarity =
      optionalFloat(root["minSimilarity"], "minSimilarity").value_or(context.minSimilarity);
  context.minCombinedConfidence =
      optionalFloat(root["minCombinedConfidence"], "minCombinedConfidence")
          .value_or(context.minCombinedConfidence);
  context.minTermLength =
      optionalInt(root["minTermLength"], "minTermLength").value_or(context.minTermLength);

  // Decode every term before logging any, so a bad document gives no partial result.
  struct DecodedTerm {
    std::string text;
    std::optional<float> weight;
    std::optional<std::vector<std::string>> aliases;
    std::optional<std::vector<int>> tokenIds;
    std::optional<std::vector<int>> ctcTokenIds;
    std::optional<float> minSimilarity;
  };
  std::vector<DecodedTerm> decoded;
  for (const JsonValue& term : terms.elements()) {
    if (!term.isObject()) throwInvalidJson("a term is not an object");
    const JsonValue termText = term["text"];
    if (!termText.isString()) throwInvalidJson("a term has no \"text\" string");
    decoded.push_back({*termText.asString(), optionalFloat(term["weight"], "weight"),
                       optionalStrings(term["aliases"], "aliases"),
                       optionalIds(term["tokenIds"], "tokenIds"),
                       optionalIds(term["ctcTokenIds"], "ctcTokenIds"),
                       optionalFloat(term["minSimilarity"], "minSimilarity")});
  }

  for (DecodedTerm& term : decoded) {
    auto [sanitized, warnings] = sanitizeTermText(term.text);
    if (!warnings.empty()) {
      std::string joined;
      for (const std::string& warning : warnings) joined += (joined.empty() ? "" : ", ") + warning;
      // The term is the user's own text: private in the log.
      logger.warning("Term sanitized (" + joined + "): ", AppLogger::Private{term.text});
    }
    if (sanitized.empty()) {
      logger.warning("Term is empty after sanitization, skipping: ", AppLogger::Private{term.text});
      continue;
    }
    context.terms.emplace_back(std::move(sanitized), term.weight, sanitizedAliases(term.aliases),
                               std::move(term.tokenIds), std::move(term.ctcTokenIds),
                               term.minSimilarity);
  }
  return context;
}

CustomVocabularyContext CustomVocabularyContext::loadTermList(const std::filesystem::path& file) {
  const std::string text = readVocabularyFile(file);
  if (!platform::text::isValidUtf8(text)) {
    throw CustomVocabularyFileError(ErrorKind::notUtf8,
                                    "The vocabulary file is not UTF-8 text: " + file.string());
  }
  CustomVocabularyContext context;
  for (std::string_view rawLine : termListLines(text)) {
    const std::string_view line = platform::text::trimmingWhitespace(rawLine);
    if (line.empty() || line.starts_with('#')) continue;
    const std::size_t colon = line.find(':');
    std::string_view termText = line.substr(0, colon);
    std::optional<std::vector<std::string>> aliases;
    if (colon != std::string_view::npos) {
      termText = platform::text::trimmingWhitespace(termText);
      std::vector<std::string> pieces;
      std::string_view rest = line.substr(colon + 1);
      for (;;) {
        const std::size_t comma = rest.find(',');
        const std::string_view piece = platform::text::trimmingWhitespace(rest.substr(0, comma));
        if (!piece.empty()) pieces.emplace_back(piece);
        if (comma == std::string_view::npos) break;
        rest.remove_prefix(comma + 1);
      }
      if (!pieces.empty()) aliases = std::move(pieces);
    }
    std::string sanitized = sanitizeTermText(termText).first;
    if (sanitized.empty()) continue;
    context.terms.emplace_back(std::move(sanitized), 10.0f, sanitizedAliases(aliases));
  }
  return context;
}

}  // namespace corvane
