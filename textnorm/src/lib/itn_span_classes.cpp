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
#include "textnorm/src/itn/en/telephone.h"
#include "textnorm/src/itn/en/time.h"
#include "textnorm/src/itn/en/whitelist.h"
#include "textnorm/src/itn/en/word.h"
#include "textnorm/src/lib/cascade_tables.h"

namespace textnorm {

namespace {

std::optional<std::string> normalizeWholeInputCardinal(std::string_view text) {
  return normalize_cardinal(text, parse_cardinal);
}

constexpr std::array<NormalizationClass, 14> kItnSpanClasses = {
    apply_custom_rules,    normalize_whitelist,
    normalize_punctuation, normalize_word,
    normalize_time,        normalize_date,
    normalize_money,       normalize_measure,
    normalize_decimal,     normalize_telephone,
    normalize_electronic,  normalize_fraction,
    normalize_ordinal,     normalizeWholeInputCardinal,
};

}  // namespace

std::span<const NormalizationClass> itn_span_classes() { return kItnSpanClasses; }

}  // namespace textnorm
