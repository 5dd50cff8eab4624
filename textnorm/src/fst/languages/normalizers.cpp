#include "textnorm/src/fst/languages/normalizers.h"

#include <optional>

#include "textnorm/src/fst/driver/normalize_with_grammars.h"
#include "textnorm/src/fst/languages/grammar_slots.h"

namespace textnorm {
namespace {

std::string normalizeWithSlots(std::string_view text, GrammarId classify, GrammarId verbalize,
                               std::optional<GrammarId> postprocess, std::string_view separator) {
  const auto& classifier = grammarSlot(classify);
  const auto& verbalizer = grammarSlot(verbalize);
  const Grammar* postprocessor = postprocess ? &grammarSlot(*postprocess) : nullptr;
  return normalize_with_grammars(classifier, verbalizer, postprocessor, text, separator);
}

// Whether the last character of `text` but white space is `mark`.
bool endsWith(std::string_view text, char mark) {
  const auto last = text.find_last_not_of(" \t\r\n\f\v");
  return last != std::string_view::npos && text[last] == mark;
}

// A text that ends with an abbreviation's full stop ends its sentence there too: the stop stays
// after the abbreviation's words ("by 2 p.m." by two PM.), for the voice to end the sentence.
std::string keepingTheLastFullStop(std::string_view text, std::string spoken) {
  if (endsWith(text, '.') && !spoken.empty() && !endsWith(spoken, '.')) spoken += '.';
  return spoken;
}

constexpr std::string_view kWordSeparator = " ";
// Chinese and Japanese are written without spaces between words.
constexpr std::string_view kNoSeparator = "";

}  // namespace

std::string normalize_en(std::string_view text) {
  return keepingTheLastFullStop(
      text, normalizeWithSlots(text, GrammarId::enClassify, GrammarId::enVerbalize,
                               GrammarId::enPostprocess, kWordSeparator));
}

std::string normalize_zh(std::string_view text) {
  return normalizeWithSlots(text, GrammarId::zhClassify, GrammarId::zhVerbalize, std::nullopt,
                            kNoSeparator);
}

std::string normalize_ja(std::string_view text) {
  return normalizeWithSlots(text, GrammarId::jaClassify, GrammarId::jaVerbalize, std::nullopt,
                            kNoSeparator);
}

std::string normalize_fr(std::string_view text) {
  return normalizeWithSlots(text, GrammarId::frClassify, GrammarId::frVerbalize, std::nullopt,
                            kWordSeparator);
}

std::string normalize_es(std::string_view text) {
  return normalizeWithSlots(text, GrammarId::esClassify, GrammarId::esVerbalize, std::nullopt,
                            kWordSeparator);
}

std::string normalize_de(std::string_view text) {
  return normalizeWithSlots(text, GrammarId::deClassify, GrammarId::deVerbalize, std::nullopt,
                            kWordSeparator);
}

std::string normalize_hi(std::string_view text) {
  return normalizeWithSlots(text, GrammarId::hiClassify, GrammarId::hiVerbalize,
                            GrammarId::hiPostprocess, kWordSeparator);
}

}  // namespace textnorm
