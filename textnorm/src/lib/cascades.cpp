#include "textnorm/src/lib/cascades.h"

#include "textnorm/src/lib/cascade_tables.h"
#include "textnorm/src/lib/whitespace.h"

namespace textnorm {

namespace {

std::optional<std::string> firstRewrite(std::string_view text,
                                        std::span<const NormalizationClass> classes) {
  for (const NormalizationClass normalize : classes) {
    std::optional<std::string> rewrite = normalize(text);
    if (rewrite) return rewrite;
  }
  return std::nullopt;
}

bool offersSpan(ItnSentenceCondition condition, std::string_view spanText,
                const ItnSentenceOptions& options) {
  switch (condition) {
    case ItnSentenceCondition::always:
      return true;
    case ItnSentenceCondition::grouped_numbers:
      return options.grouped_numbers;
    case ItnSentenceCondition::not_bare_second: {
      if (!options.second_as_word || count_words(spanText) != 1) return true;
      const std::string_view trimmed = trim_whitespace(spanText);
      return !(trimmed.size() == 6 && is_second(trimmed));
    }
    case ItnSentenceCondition::plain_numbers:
      // No word limit: a longer number read in pieces would be written wrong ("123 thousand
      // 456"), and the cardinal class reads a run of any length whole.
      return !options.grouped_numbers;
  }
  return false;
}

}  // namespace

std::string span_cascade(std::string_view text, std::span<const NormalizationClass> classes) {
  const std::string_view trimmed = trim_whitespace(text);
  std::optional<std::string> rewrite = firstRewrite(trimmed, classes);
  return rewrite ? std::move(*rewrite) : std::string(trimmed);
}

std::string tn_span(std::string_view text) { return span_cascade(text, tn_span_classes()); }

std::string itn_span(std::string_view text) { return span_cascade(text, itn_span_classes()); }

std::optional<std::string> tn_sentence_cascade(std::string_view span_text) {
  return tn_sentence_cascade(span_text, tn_sentence_classes());
}

std::optional<std::string> tn_sentence_cascade(std::string_view span_text,
                                               std::span<const NormalizationClass> classes) {
  if (span_text.empty()) return std::nullopt;
  return firstRewrite(span_text, classes);
}

std::optional<std::string> itn_sentence_cascade(std::string_view span_text,
                                                const ItnSentenceOptions& options,
                                                std::span<const ItnSentenceClass> classes) {
  for (const ItnSentenceClass& entry : classes) {
    if (!offersSpan(entry.condition, span_text, options)) continue;
    std::optional<std::string> rewrite = entry.normalize(span_text);
    if (rewrite) return rewrite;
  }
  return std::nullopt;
}

bool is_second(std::string_view text) {
  constexpr std::string_view kSecond = "second";
  for (std::size_t i = 0; i < kSecond.size(); ++i) {
    char c = text[i];
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
    if (c != kSecond[i]) return false;
  }
  return true;
}

}  // namespace textnorm
