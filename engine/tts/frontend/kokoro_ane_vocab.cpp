#include "engine/tts/frontend/kokoro_ane_vocab.h"

#include <unicode/uchar.h>
#include <unicode/unorm2.h>
#include <unicode/utf8.h>

#include <limits>

#include "engine/tts/frontend/tts_canonical_text.h"
#include "engine/tts/kokoro/kokoro_ane_constants.h"
#include "engine/tts/kokoro/kokoro_ane_error.h"
#include "platform/json/json.h"
#include "platform/text/characters.h"
#include "platform/text/utf8.h"

namespace corvane {

namespace {

// A real table holds a few hundred symbols; anything near this size is not a vocabulary.
constexpr std::uintmax_t kVocabMaxFileBytes = 16U << 20U;

// The scalar of a text that is exactly one scalar long, else none (-1).
UChar32 soleScalar(std::string_view text) {
  const auto length = static_cast<int32_t>(text.size());
  int32_t index = 0;
  UChar32 scalar = -1;
  U8_NEXT(text.data(), index, length, scalar);
  return index == length ? scalar : -1;
}

}  // namespace

KokoroAneVocab::KokoroAneVocab(Map map) : map_(std::move(map)) {
  for (const auto& [key, id] : map_) {
    const UChar32 scalar = soleScalar(key);
    if (scalar >= 0) scalarIds_.emplace(static_cast<char32_t>(scalar), id);
  }
}

KokoroAneVocab KokoroAneVocab::load(const std::filesystem::path& file) {
  std::error_code statusError;
  if (!std::filesystem::exists(file, statusError)) throw KokoroAneError::vocabMissing(file);
  std::error_code sizeError;
  const std::uintmax_t size = std::filesystem::file_size(file, sizeError);
  if (!sizeError && size > kVocabMaxFileBytes) {
    throw KokoroAneError::vocabParseFailed(file, "file is larger than 16 MiB");
  }
  const platform::json::JsonDocument document =
      platform::json::JsonDocument::parseFile(file.string());
  const platform::json::JsonValue root = document.root();
  if (!root.isObject())
    throw KokoroAneError::vocabParseFailed(file, "expected top-level JSON object");

  Map map;
  for (const auto& [name, value] : root.members()) {
    if (name.empty() || platform::text::characterCount(name) != 1 || !value.isInteger()) continue;
    const std::optional<std::int64_t> id = value.asInt();
    if (!id || *id < std::numeric_limits<std::int32_t>::min() ||
        *id > std::numeric_limits<std::int32_t>::max()) {
      throw KokoroAneError::vocabParseFailed(file,
                                             "the id of '" + name + "' does not fit in 32 bits");
    }
    map.insert_or_assign(TtsCanonicalText::composed(name), static_cast<std::int32_t>(*id));
  }
  return KokoroAneVocab(std::move(map));
}

std::vector<std::int32_t> KokoroAneVocab::encode(std::string_view phonemes) const {
  const auto length = static_cast<int32_t>(phonemes.size());
  std::int64_t scalarCount = 0;
  for (int32_t index = 0; index < length; ++scalarCount) U8_FWD_1(phonemes.data(), index, length);
  if (scalarCount > KokoroAneConstants::maxPhonemeLength) {
    throw KokoroAneError::phonemeSequenceTooLong(scalarCount);
  }

  std::vector<std::int32_t> ids;
  ids.reserve(static_cast<std::size_t>(scalarCount) + 2);
  ids.push_back(KokoroAneConstants::startTokenId);
  for (int32_t index = 0; index < length;) {
    UChar32 scalar = 0;
    U8_NEXT(phonemes.data(), index, length, scalar);
    if (scalar < 0) scalar = 0xFFFD;
    // A scalar that never stands in composed text (a singleton such as the Ohm sign) is looked
    // up as its composed form, the way the table's keys were stored.
    if (u_getIntPropertyValue(scalar, UCHAR_NFC_QUICK_CHECK) == UNORM_NO) {
      std::string character;
      platform::text::appendUtf8(character, static_cast<char32_t>(scalar));
      const auto found = map_.find(TtsCanonicalText::composed(character));
      if (found != map_.end()) ids.push_back(found->second);
      continue;
    }
    const auto found = scalarIds_.find(static_cast<char32_t>(scalar));
    if (found != scalarIds_.end()) ids.push_back(found->second);
  }
  ids.push_back(KokoroAneConstants::endTokenId);
  return ids;
}

}  // namespace corvane
