#include <array>

#include "textnorm/src/lib/cascade_tables.h"
#include "textnorm/src/tn/en/cardinal.h"
#include "textnorm/src/tn/en/date.h"
#include "textnorm/src/tn/en/decimal.h"
#include "textnorm/src/tn/en/digit_groups.h"
#include "textnorm/src/tn/en/electronic.h"
#include "textnorm/src/tn/en/fraction.h"
#include "textnorm/src/tn/en/math.h"
#include "textnorm/src/tn/en/measure.h"
#include "textnorm/src/tn/en/money.h"
#include "textnorm/src/tn/en/ordinal.h"
#include "textnorm/src/tn/en/range.h"
#include "textnorm/src/tn/en/roman.h"
#include "textnorm/src/tn/en/time.h"
#include "textnorm/src/tn/en/whitelist.h"

namespace textnorm {

namespace {

constexpr std::array<NormalizationClass, 14> kTnSpanClasses = {
    tn_whitelist, tn_math,       tn_roman, tn_money,        tn_measure, tn_date,    tn_time,
    tn_fraction,  tn_electronic, tn_range, tn_digit_groups, tn_ordinal, tn_decimal, tn_cardinal,
};

}  // namespace

std::span<const NormalizationClass> tn_span_classes() { return kTnSpanClasses; }

}  // namespace textnorm
