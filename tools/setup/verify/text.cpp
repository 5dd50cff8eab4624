#include <sentencepiece_processor.h>
#include <unicode/regex.h>
#include <unicode/uversion.h>

#include <cstdio>

int main() {
  UErrorCode status = U_ZERO_ERROR;
  icu::RegexMatcher matcher(icu::UnicodeString(u"\\p{L}+"), icu::UnicodeString(u"grüß 42"), 0,
                            status);
  if (U_FAILURE(status) || !matcher.find()) return 1;

  sentencepiece::SentencePieceProcessor processor;
  std::printf("ICU %s, sentencepiece ok\n", U_ICU_VERSION);
  return 0;
}
