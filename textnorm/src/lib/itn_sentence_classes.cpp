#include <array>

#include "textnorm/src/custom_rules/custom_rules.h"
#include "textnorm/src/itn/en/cardinal.h"
#include "textnorm/src/itn/en/date.h"
#include "textnorm/src/itn/en/decimal.h"
#include "textnorm/src/itn/en/electronic.h"
#include "textnorm/src/itn/en/fraction.h"
#include "textnorm/src/itn/en/measure.h"
#include "textnorm/src/itn/en/money.h"
#include "textnorm/src/itn/en/normalize_punctuation.h"
#include "textnorm/src/itn/en/ordinal.h"
#include "textnorm/src/itn/en/time.h"
#include "textnorm/src/itn/en/whitelist.h"
#include "textnorm/src/lib/cascade_tables.h"

namespace textnorm {

namespace {

std::optional<std::string> normalizeGroupedCardinal(std::string_view text) {
  return normalize_cardinal(text, parse_cardinal_grouped);
}

std::optional<std::string> normalizePlainCardinal(std::string_view text) {
  return normalize_cardinal(text, parse_cardinal);
}

// No telephone class: it reads the digits of a whole span and skips its other words, which only
// the whole-input cascade can afford. A run of digit words is read whole by the number reader.
constexpr std::array<ItnSentenceClass, 13> kItnSentenceClasses = {{
    {apply_custom_rules, ItnSentenceCondition::always},
    {normalize_whitelist, ItnSentenceCondition::always},
    {normalize_punctuation, ItnSentenceCondition::always},
    {normalize_money, ItnSentenceCondition::always},
    {normalize_measure, ItnSentenceCondition::always},
    {normalizeGroupedCardinal, ItnSentenceCondition::grouped_numbers},
    {normalize_date, ItnSentenceCondition::always},
    {normalize_time, ItnSentenceCondition::always},
    {normalize_electronic, ItnSentenceCondition::always},
    {normalize_decimal, ItnSentenceCondition::always},
    {normalize_fraction, ItnSentenceCondition::always},
    {normalize_ordinal, ItnSentenceCondition::not_bare_second},
    {normalizePlainCardinal, ItnSentenceCondition::plain_numbers},
}};

}  // namespace

std::span<const ItnSentenceClass> itn_sentence_classes() { return kItnSentenceClasses; }

}  // namespace textnorm
