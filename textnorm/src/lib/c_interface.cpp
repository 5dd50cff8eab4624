#include <cstdlib>
#include <cstring>
#include <exception>
#include <optional>
#include <string>
#include <string_view>

#include "platform/text/utf8.h"
#include "textnorm.h"
#include "textnorm/src/custom_rules/custom_rules.h"
#include "textnorm/src/fst/tn_language.h"
#include "textnorm/src/lib/cascades.h"
#include "textnorm/src/lib/sentence_drivers.h"

namespace {

constexpr std::uint32_t kDefaultSpanLimit = 16;

// The argument as text, or none when it is null or not UTF-8.
std::optional<std::string_view> textArgument(const char* text) {
  if (text == nullptr) return std::nullopt;
  const std::string_view view(text);
  if (!platform::text::isValidUtf8(view)) return std::nullopt;
  return view;
}

// A buffer of exactly the text's size for the caller; null for text a C string cannot carry.
char* callerCopy(const std::string& text) {
  if (text.find('\0') != std::string::npos) return nullptr;
  auto* copy = static_cast<char*>(std::malloc(text.size() + 1));
  if (copy == nullptr) return nullptr;
  std::memcpy(copy, text.c_str(), text.size() + 1);
  return copy;
}

// Runs one operation on a text argument; nothing it throws reaches the C caller.
template <typename Operation>
char* normalizedCopy(const char* text, const Operation& operation) noexcept {
  try {
    const std::optional<std::string_view> input = textArgument(text);
    if (!input) return nullptr;
    return callerCopy(operation(*input));
  } catch (...) {
    return nullptr;
  }
}

}  // namespace

extern "C" {

void textnorm_add_rule(const char* spoken, const char* written) {
  try {
    const std::optional<std::string_view> key = textArgument(spoken);
    const std::optional<std::string_view> value = textArgument(written);
    if (key && value) textnorm::add_rule(*key, *value);
  } catch (...) {
  }
}

int32_t textnorm_remove_rule(const char* spoken) {
  try {
    const std::optional<std::string_view> key = textArgument(spoken);
    return key && textnorm::remove_rule(*key) ? 1 : 0;
  } catch (...) {
    return 0;
  }
}

void textnorm_clear_rules(void) {
  try {
    textnorm::clear_rules();
  } catch (...) {
  }
}

uint32_t textnorm_rule_count(void) {
  try {
    return static_cast<uint32_t>(textnorm::rule_count());
  } catch (...) {
    return 0;
  }
}

char* textnorm_itn(const char* text) {
  return normalizedCopy(text, [](std::string_view input) { return textnorm::itn_span(input); });
}

char* textnorm_itn_sentence(const char* text) { return textnorm_itn_sentence_with(text, 0, 0, 0); }

char* textnorm_itn_sentence_with(const char* text, int32_t grouped_numbers, uint32_t max_span,
                                 int32_t second_as_word) {
  const textnorm::ItnSentenceOptions options{.grouped_numbers = grouped_numbers != 0,
                                             .second_as_word = second_as_word != 0};
  const std::uint32_t spanLimit = max_span == 0 ? kDefaultSpanLimit : max_span;
  return normalizedCopy(text, [&](std::string_view input) {
    return textnorm::itn_sentence(input, spanLimit, options);
  });
}

char* textnorm_tn(const char* text) {
  return normalizedCopy(text, [](std::string_view input) { return textnorm::tn_span(input); });
}

char* textnorm_tn_sentence(const char* text) {
  return normalizedCopy(
      text, [](std::string_view input) { return textnorm::tn_sentence(input, kDefaultSpanLimit); });
}

char* textnorm_tn_language(const char* text, const char* lang) {
  if (lang == nullptr) return nullptr;
  try {
    const std::optional<std::string_view> input = textArgument(text);
    if (!input) return nullptr;
    const std::optional<std::string> spoken = textnorm::normalize_language(*input, lang);
    return spoken ? callerCopy(*spoken) : nullptr;
  } catch (...) {
    // A damaged grammar or exhausted memory gives null; nothing unwinds into a C caller.
    return nullptr;
  }
}

void textnorm_free_string(char* s) {
  if (s == nullptr) return;
  // Spoils the text so that a use after release reads nothing.
  s[0] = '\0';
  std::free(s);
}

const char* textnorm_version(void) { return "0.3.0"; }

}  // extern "C"
