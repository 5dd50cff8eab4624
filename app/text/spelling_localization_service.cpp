#include "app/text/spelling_localization_service.h"

#include <QFile>

#include <memory>
#include <vector>

#include "app/text/guarded_matching.h"
#include "platform/json/json.h"
#include "platform/text/characters.h"
#include "platform/text/regex.h"
#include "platform/text/text_case.h"

namespace sayl {
namespace {

using platform::json::JsonDocument;
using platform::json::JsonError;
using platform::text::Regex;

// Where the build places the map among the application's compiled-in resources.
constexpr const char* spellingResourcePath = ":/spelling/american_to_british.json";

std::string readResource() {
  QFile file(QString::fromLatin1(spellingResourcePath));
  if (!file.open(QIODevice::ReadOnly)) return {};
  const QByteArray bytes = file.readAll();
  return std::string(bytes.constData(), static_cast<std::size_t>(bytes.size()));
}

const Regex& wordRegex() {
  static const Regex regex("[\\p{L}\\p{M}]+");
  return regex;
}

std::string firstCharacterUppercased(std::string_view text) {
  const std::vector<std::string_view> characters = platform::text::graphemes(text);
  if (characters.empty()) return {};
  return platform::text::uppercased(characters.front()) +
         std::string(text.substr(characters.front().size()));
}

// `mapped` (lower case) in the capitalisation of the word it replaces.
std::string inCaseOf(std::string_view word, const std::string& mapped) {
  if (word == platform::text::lowercased(word)) return mapped;
  if (word == platform::text::uppercased(word)) return platform::text::uppercased(mapped);
  const std::vector<std::string_view> characters = platform::text::graphemes(word);
  if (platform::text::isUppercase(characters.front())) return firstCharacterUppercased(mapped);
  return mapped;
}

}  // namespace

SpellingMap SpellingLocalizationService::loadSpellingMap(std::string_view json) {
  SpellingMap map;
  if (json.empty()) return map;
  try {
    const JsonDocument document = JsonDocument::parse(json);
    const auto root = document.root();
    if (!root.isObject()) return {};
    for (const auto& [name, value] : root.members()) {
      const std::optional<std::string> british = value.asString();
      if (!british) return {};
      map.emplace(platform::text::lowercased(name), platform::text::lowercased(*british));
    }
  } catch (const JsonError&) {
    return {};
  }
  return map;
}

SpellingMap SpellingLocalizationService::invertedSpellingMap(const SpellingMap& map) {
  SpellingMap inverse;
  for (const auto& [american, british] : map) inverse.emplace(british, american);
  return inverse;
}

const SpellingMap& SpellingLocalizationService::americanToBritish() {
  static const SpellingMap map = loadSpellingMap(readResource());
  return map;
}

const SpellingMap& SpellingLocalizationService::britishToAmerican() {
  static const SpellingMap map = invertedSpellingMap(americanToBritish());
  return map;
}

std::string applySpellingVariant(std::string_view text, const SpellingMap& map) {
  if (map.empty()) return std::string(text);
  const std::vector<platform::text::RegexMatch> words = matchesOrNone(wordRegex(), text);
  std::string result(text);
  for (auto match = words.rbegin(); match != words.rend(); ++match) {
    const std::string_view word =
        std::string_view(text).substr(match->range().location, match->range().length);
    const auto found = map.find(platform::text::lowercased(word));
    if (found == map.end()) continue;
    result.replace(match->range().location, match->range().length, inCaseOf(word, found->second));
  }
  return result;
}

std::string exampleText(SpellingVariant variant) {
  return exampleText(variant, SpellingLocalizationService::americanToBritish(),
                     SpellingLocalizationService::britishToAmerican());
}

std::string exampleText(SpellingVariant variant, const SpellingMap& americanToBritish,
                        const SpellingMap& britishToAmerican) {
  static constexpr std::string_view sentence = "I realised my favourite colour was grey.";
  switch (variant) {
    case SpellingVariant::automatic:
      return "Spelling is left exactly as the model transcribes it.";
    case SpellingVariant::british:
      return "Spelling example: \u201C" + applySpellingVariant(sentence, americanToBritish) +
             "\u201D";
    case SpellingVariant::american:
      return "Spelling example: \u201C" + applySpellingVariant(sentence, britishToAmerican) +
             "\u201D";
  }
  return {};
}

}  // namespace sayl
