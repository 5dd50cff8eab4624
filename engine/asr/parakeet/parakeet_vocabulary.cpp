#include "engine/asr/parakeet/parakeet_vocabulary.h"

#include <charconv>
#include <limits>

#include "platform/json/json.h"
#include "platform/json/json_arrays.h"

namespace corvane {
namespace {

using platform::json::JsonDocument;
using platform::json::JsonValue;

ParakeetVocabularyError unexpectedFormat() {
  return {ParakeetVocabularyErrorKind::unexpectedFormat, "Vocabulary file has unexpected format"};
}

ParakeetVocabulary fromArray(const JsonValue& array) {
  auto pieces = platform::json::stringElements(array);
  if (!pieces) throw unexpectedFormat();
  ParakeetVocabulary vocabulary;
  int id = 0;
  for (std::string& piece : *pieces)
    vocabulary.emplace_hint(vocabulary.end(), id++, std::move(piece));
  return vocabulary;
}

ParakeetVocabulary fromObject(const JsonValue& object) {
  ParakeetVocabulary vocabulary;
  for (const auto& [key, value] : object.members()) {
    auto piece = value.asString();
    if (!piece) throw unexpectedFormat();
    const auto id = parseTokenIdKey(key);
    // Ids past the range of the model's int32 token outputs can never be decoded.
    if (!id || *id < std::numeric_limits<int>::min() || *id > std::numeric_limits<int>::max()) {
      continue;
    }
    vocabulary.insert_or_assign(static_cast<int>(*id), std::move(*piece));
  }
  return vocabulary;
}

}  // namespace

std::optional<std::int64_t> parseTokenIdKey(std::string_view key) {
  std::string_view digits = key;
  bool negative = false;
  if (!digits.empty() && (digits.front() == '+' || digits.front() == '-')) {
    negative = digits.front() == '-';
    digits.remove_prefix(1);
  }
  if (digits.empty()) return std::nullopt;
  for (const char c : digits) {
    if (c < '0' || c > '9') return std::nullopt;
  }
  // Parse with the sign attached so that the most negative value still fits.
  const std::string text = (negative ? "-" : "") + std::string(digits);
  std::int64_t value = 0;
  const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
  if (error != std::errc() || end != text.data() + text.size()) return std::nullopt;
  return value;
}

ParakeetVocabulary parseParakeetVocabulary(std::string_view json) {
  std::optional<JsonDocument> document;
  try {
    document.emplace(JsonDocument::parse(json));
  } catch (const platform::json::JsonError& error) {
    throw ParakeetVocabularyError(ParakeetVocabularyErrorKind::malformedJson, error.what());
  }
  const JsonValue root = document->root();
  if (root.isArray()) return fromArray(root);
  if (root.isObject()) return fromObject(root);
  throw ParakeetVocabularyError(ParakeetVocabularyErrorKind::malformedJson,
                                "The top level of a vocabulary must be an array or an object");
}

}  // namespace corvane
