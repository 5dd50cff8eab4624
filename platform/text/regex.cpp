#include "platform/text/regex.h"

#include <unicode/regex.h>
#include <unicode/unistr.h>
#include <unicode/utf8.h>
#include <unicode/utypes.h>

#include <string>

#include "platform/text/icu_strings.h"

namespace platform::text {
namespace {

uint32_t icuFlags(RegexOptions options) {
  uint32_t flags = 0;
  if (rawValue(options) & rawValue(RegexOptions::caseInsensitive)) flags |= UREGEX_CASE_INSENSITIVE;
  if (rawValue(options) & rawValue(RegexOptions::anchorsMatchLines)) flags |= UREGEX_MULTILINE;
  return flags;
}

// Byte offsets of the UTF-8 original for every UTF-16 offset of the converted text, built once
// per search and only when something matched. An ill-formed byte sequence was converted to one
// U+FFFD, and is stepped over as one unit here as well.
class OffsetMapper {
 public:
  explicit OffsetMapper(std::string_view text) : text_(text) {}

  std::size_t utf8Offset(int32_t utf16Offset) {
    if (table_.empty()) build();
    return table_[static_cast<std::size_t>(utf16Offset)];
  }

 private:
  void build() {
    const auto length = static_cast<int32_t>(text_.size());
    int32_t index = 0;
    while (index < length) {
      const int32_t start = index;
      UChar32 scalar = 0;
      U8_NEXT(text_.data(), index, length, scalar);
      const int units = scalar < 0 ? 1 : U16_LENGTH(scalar);
      for (int unit = 0; unit < units; ++unit) table_.push_back(static_cast<std::size_t>(start));
    }
    table_.push_back(text_.size());
  }

  std::string_view text_;
  std::vector<std::size_t> table_;
};

void throwIfTimedOut(UErrorCode status) {
  if (status == U_REGEX_STOPPED_BY_CALLER) {
    throw RegexError(RegexErrorKind::timeLimitExceeded,
                     "The regular expression took too long to match and was stopped.");
  }
}

// The searches of one text, with the time limit counted afresh at each place a match is tried.
// The matcher's own limit counts every attempt of the matcher against a single budget, so a long
// text would run out of it; its callbacks see the same count, a unit per ten thousand steps, and
// where each attempt begins. An attempt is stopped once it has spent the limit itself, and a
// search for the next match once it has spent the limit and the limit again for every thousand
// places it has tried.
class LimitedSearch {
 public:
  LimitedSearch(const icu::RegexPattern& pattern, const icu::UnicodeString& input) {
    UErrorCode status = U_ZERO_ERROR;
    matcher_.reset(pattern.matcher(input, status));
    if (U_SUCCESS(status) && matcher_) matcher_->setMatchCallback(&goOn, this, status);
    if (U_SUCCESS(status) && matcher_) {
      matcher_->setFindProgressCallback(&attemptBegins, this, status);
    }
    if (U_FAILURE(status) || !matcher_) {
      throw RegexError(
          RegexErrorKind::invalidPattern,
          std::string("The regular expression could not be used: ") + u_errorName(status));
    }
  }
  LimitedSearch(const LimitedSearch&) = delete;
  LimitedSearch& operator=(const LimitedSearch&) = delete;

  icu::RegexMatcher& matcher() { return *matcher_; }

  // The next match, as RegexMatcher::find.
  bool findNext(UErrorCode& status) {
    searchUnitsBefore_ = unitsSpent_;
    attemptUnitsBefore_ = unitsSpent_;
    placesTried_ = 1;
    return matcher_->find(status);
  }

 private:
  static constexpr std::int64_t kPlacesPerLimit = 1000;

  static LimitedSearch& of(const void* context) {
    return *static_cast<LimitedSearch*>(const_cast<void*>(context));
  }
  static UBool U_CALLCONV goOn(const void* context, int32_t units) {
    LimitedSearch& search = of(context);
    search.unitsSpent_ = units;
    const std::int64_t searchUnits = units - search.searchUnitsBefore_;
    return units - search.attemptUnitsBefore_ < Regex::matchTimeLimit &&
           searchUnits * kPlacesPerLimit <
               Regex::matchTimeLimit * (kPlacesPerLimit + search.placesTried_);
  }
  static UBool U_CALLCONV attemptBegins(const void* context, int64_t) {
    LimitedSearch& search = of(context);
    search.attemptUnitsBefore_ = search.unitsSpent_;
    ++search.placesTried_;
    return true;
  }

  std::unique_ptr<icu::RegexMatcher> matcher_;
  int32_t unitsSpent_ = 0;
  int32_t searchUnitsBefore_ = 0;
  int32_t attemptUnitsBefore_ = 0;
  std::int64_t placesTried_ = 0;
};

}  // namespace

struct Regex::Impl {
  std::unique_ptr<icu::RegexPattern> pattern;
};

Regex::Regex(std::string_view pattern, RegexOptions options)
    : pattern_(pattern), options_(options), impl_(std::make_unique<Impl>()) {
  UParseError where{};
  UErrorCode status = U_ZERO_ERROR;
  impl_->pattern.reset(
      icu::RegexPattern::compile(toUnicode(pattern), icuFlags(options), where, status));

  if (U_FAILURE(status)) {
    throw RegexError(RegexErrorKind::invalidPattern,
                     "Invalid regular expression (" + std::string(u_errorName(status)) +
                         ") near character " + std::to_string(where.offset + 1) + ".");
  }
}

Regex::~Regex() = default;

std::vector<RegexMatch> Regex::matches(std::string_view text) const {
  const icu::UnicodeString input = toUnicode(text);
  LimitedSearch search(*impl_->pattern, input);
  icu::RegexMatcher& matcher = search.matcher();
  const int32_t groupCount = matcher.groupCount();
  OffsetMapper mapper(text);
  std::vector<RegexMatch> result;
  UErrorCode status = U_ZERO_ERROR;
  while (search.findNext(status)) {
    RegexMatch match;
    match.groups.resize(static_cast<std::size_t>(groupCount) + 1);
    for (int32_t group = 0; group <= groupCount; ++group) {
      const int32_t start = matcher.start(group, status);
      const int32_t end = matcher.end(group, status);
      if (U_FAILURE(status) || start < 0) {
        status = U_ZERO_ERROR;
        continue;
      }
      const std::size_t utf8Start = mapper.utf8Offset(start);
      const std::size_t utf8End = mapper.utf8Offset(end);
      match.groups[static_cast<std::size_t>(group)] = TextRange{utf8Start, utf8End - utf8Start};
    }
    result.push_back(std::move(match));
  }
  throwIfTimedOut(status);
  return result;
}

std::string Regex::replacingMatches(std::string_view text,
                                    std::string_view replacementTemplate) const {
  const icu::UnicodeString input = toUnicode(text);
  LimitedSearch search(*impl_->pattern, input);
  icu::RegexMatcher& matcher = search.matcher();
  // The matcher's own replaceAll drops a stop silently, so the loop is spelled out here.
  const icu::UnicodeString replacement = toUnicode(replacementTemplate);
  icu::UnicodeString result;
  UErrorCode status = U_ZERO_ERROR;
  while (search.findNext(status) && U_SUCCESS(status)) {
    matcher.appendReplacement(result, replacement, status);
    if (U_FAILURE(status)) break;
  }
  throwIfTimedOut(status);
  if (U_SUCCESS(status)) matcher.appendTail(result);
  if (U_FAILURE(status)) {
    throw RegexError(RegexErrorKind::invalidPattern,
                     std::string("The replacement could not be made: ") + u_errorName(status));
  }
  return toUtf8(result);
}

std::string Regex::escapedPattern(std::string_view literal) {
  static constexpr std::string_view metacharacters = "\\^$.|?*+()[]{}-/#&~";
  std::string result;
  result.reserve(literal.size());
  for (const char c : literal) {
    if (metacharacters.find(c) != std::string_view::npos) result += '\\';
    result += c;
  }
  return result;
}

std::string Regex::escapedTemplate(std::string_view literal) {
  std::string result;
  result.reserve(literal.size());
  for (const char c : literal) {
    if (c == '\\' || c == '$') result += '\\';
    result += c;
  }
  return result;
}

}  // namespace platform::text
