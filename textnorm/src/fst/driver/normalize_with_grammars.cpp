#include "textnorm/src/fst/driver/normalize_with_grammars.h"

#include <algorithm>
#include <vector>

#include "textnorm/src/fst/driver/align_punctuation.h"
#include "textnorm/src/fst/driver/parse_tagged.h"
#include "textnorm/src/fst/driver/serialize_orderings.h"
#include "textnorm/src/fst/engine/apply_grammar.h"
#include "textnorm/src/lib/whitespace.h"

namespace textnorm {
namespace {

void appendTextValues(const TaggedEntry& entry, std::vector<std::string>& values) {
  if (entry.kind == TaggedEntry::Kind::text && !entry.value.empty()) values.push_back(entry.value);
  for (const auto& inner : entry.entries) appendTextValues(inner, values);
}

// What the classifier already wrote for a token the verbalizer cannot speak: its values (the
// word itself for a name, spoken words for a class) in their order.
std::string textValuesOf(const TaggedEntry& token, std::string_view separator) {
  std::vector<std::string> values;
  appendTextValues(token, values);
  std::string joined;
  for (const auto& value : values) {
    if (!joined.empty()) joined += separator;
    joined += value;
  }
  return joined;
}

std::string spokenToken(const Transducer& verbalizer, const TaggedEntry& token,
                        std::string_view separator) {
  for (const auto& serialization : serialize_orderings({token})) {
    auto spoken = apply_grammar(verbalizer, serialization);
    if (spoken) return std::move(*spoken);
  }
  return textValuesOf(token, separator);
}

std::string collapsedAndTrimmed(std::string text) {
  text.erase(
      std::unique(text.begin(), text.end(), [](char a, char b) { return a == ' ' && b == ' '; }),
      text.end());
  return std::string(trim_whitespace(text));
}

std::string withoutSpacesBeforeMarks(std::string text) {
  for (const char mark : {'.', ',', '!', '?', ';', ':'}) {
    const char spaced[] = {' ', mark};
    for (auto at = text.find(spaced, 0, 2); at != std::string::npos;
         at = text.find(spaced, at, 2)) {
      text.erase(at, 1);
    }
  }
  return text;
}

}  // namespace

std::string normalize_with_grammars(const Transducer& classifier, const Transducer& verbalizer,
                                    const Transducer* postprocessor, std::string_view text,
                                    std::string_view separator) {
  const auto tagged = apply_grammar(classifier, text);
  if (!tagged) return std::string(text);

  std::string joined;
  bool first = true;
  for (const auto& token : parse_tagged(*tagged)) {
    if (!first) joined += separator;
    first = false;
    joined += spokenToken(verbalizer, token, separator);
  }
  auto spoken = collapsedAndTrimmed(std::move(joined));
  if (postprocessor) {
    auto postprocessed = apply_grammar(*postprocessor, spoken);
    if (postprocessed) spoken = std::move(*postprocessed);
  }
  return align_punctuation(text, withoutSpacesBeforeMarks(std::move(spoken)));
}

}  // namespace textnorm
