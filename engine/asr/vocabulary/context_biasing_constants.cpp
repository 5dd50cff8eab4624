#include "engine/asr/vocabulary/context_biasing_constants.h"

#include <cerrno>
#include <charconv>
#include <clocale>
#include <cstdlib>
#include <string_view>

namespace corvane::ContextBiasingConstants {
namespace {

std::optional<std::string_view> environmentText(const std::string& name) {
  const char* value = std::getenv(name.c_str());
  if (value == nullptr) return std::nullopt;
  return std::string_view(value);
}

// strtof in the C locale, whatever locale the process runs in.
std::optional<float> parseFloatInCLocale(std::string_view text) {
  static const locale_t cLocale = ::newlocale(LC_ALL_MASK, "C", locale_t{});
  const std::string copy(text);
  char* end = nullptr;
  const float value = ::strtof_l(copy.c_str(), &end, cLocale);
  if (end == copy.c_str() || end != copy.c_str() + copy.size()) return std::nullopt;
  return value;
}

}  // namespace

VocabSizeConfig vocabSizeConfig(int termCount) {
  if (termCount <= smallVocabularyMaxTerms) return {0.50f, 4.5f};
  if (termCount <= mediumVocabularyMaxTerms) return {0.55f, 4.5f};
  return {0.60f, 4.5f};
}

std::optional<std::int64_t> environmentInt(const std::string& name) {
  std::optional<std::string_view> text = environmentText(name);
  if (!text || text->empty()) return std::nullopt;
  std::string_view digits = *text;
  if (digits.front() == '+') digits.remove_prefix(1);
  if (digits.empty() || digits.front() == '+' || (digits.front() == '-' && text->front() == '+')) {
    return std::nullopt;
  }
  std::int64_t value = 0;
  const auto [end, error] = std::from_chars(digits.data(), digits.data() + digits.size(), value);
  if (error != std::errc() || end != digits.data() + digits.size()) return std::nullopt;
  return value;
}

std::optional<float> environmentFloat(const std::string& name) {
  std::optional<std::string_view> text = environmentText(name);
  if (!text || text->empty()) return std::nullopt;
  const char first = text->front();
  if (first == ' ' || first == '\t' || first == '\n' || first == '\v' || first == '\f' ||
      first == '\r') {
    return std::nullopt;
  }
  return parseFloatInCLocale(*text);
}

std::optional<bool> environmentBool(const std::string& name) {
  std::optional<std::string_view> text = environmentText(name);
  if (!text) return std::nullopt;
  std::string lower(*text);
  for (char& c : lower) {
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  }
  if (lower == "1" || lower == "true" || lower == "yes" || lower == "on") return true;
  if (lower == "0" || lower == "false" || lower == "no" || lower == "off") return false;
  return std::nullopt;
}

std::int64_t cbwTaperPivot() { return environmentInt("CORV_CBW_TAPER_PIVOT").value_or(1); }
float cbwTaperExponent() { return environmentFloat("CORV_CBW_TAPER_EXP").value_or(2.0f); }
float spotterMinSimilarity() { return environmentFloat("CORV_SPOTTER_MIN_SIM").value_or(0.0f); }
float spotterMinSimilarityMultiWord() {
  return environmentFloat("CORV_SPOTTER_MIN_SIM_MULTI").value_or(0.0f);
}
bool spotterRescueEnabled() { return environmentBool("CORV_SPOTTER_RESCUE").value_or(true); }

}  // namespace corvane::ContextBiasingConstants
