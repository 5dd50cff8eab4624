/* Calls the C interface from C, as the library's C callers do. */
#include <stdio.h>
#include <string.h>

#include "textnorm.h"

static int failures = 0;

static void check(int condition, const char* what) {
  if (!condition) {
    fprintf(stderr, "failed: %s\n", what);
    ++failures;
  }
}

/* Releases the result after comparing it; a null result matches a null expectation only. */
static void check_text(char* result, const char* expected, const char* what) {
  if (expected == NULL) {
    check(result == NULL, what);
  } else {
    check(result != NULL && strcmp(result, expected) == 0, what);
  }
  textnorm_free_string(result);
}

int main(void) {
  const char* invalid = "a \xFF b";

  check(textnorm_version() == textnorm_version(), "version is one static text");
  check(strcmp(textnorm_version(), "0.3.0") == 0, "version text");
  textnorm_free_string(NULL);

  check_text(textnorm_itn(""), "", "itn of empty text");
  check_text(textnorm_itn(" \t "), "", "itn of spaces");
  check_text(textnorm_itn_sentence("  "), "", "itn_sentence of spaces");
  check_text(textnorm_itn("  hello   world "), "hello   world", "itn trims");
  check_text(textnorm_itn_sentence("  hello   world "), "hello world", "itn_sentence collapses");
  check_text(textnorm_itn_sentence_with("say question mark", 0, 0, 0), "say ?",
             "itn_sentence_with");
  check_text(textnorm_itn_sentence_with("say question mark", 0, 1, 0), "say question mark",
             "a span limit of one cannot read two words");
  check_text(textnorm_tn(" a b "), "a b", "tn trims");
  check_text(textnorm_tn_sentence("``a''  b"), "\"a'' b", "tn_sentence");
  check_text(textnorm_tn("7"), "seven", "tn reads a number");
  check_text(textnorm_itn_sentence("I have twenty five apples"), "I have 25 apples",
             "itn reads a number");
  check_text(textnorm_itn_sentence("call five five five one two three four now"),
             "call 5551234 now", "a run of digit words is read whole");
  check_text(textnorm_tn_language("a b", "en"), "a b", "tn_language through the grammars");
  check_text(textnorm_tn_language("a b", "EN"), NULL, "a language code in capitals");
  check_text(textnorm_tn_language("a b", "eng"), NULL, "a three-letter language code");
  check_text(textnorm_tn_language("a b", NULL), NULL, "tn_language without a language");
  check_text(textnorm_tn_language(NULL, "en"), NULL, "tn_language of null");
  check_text(textnorm_tn_language(invalid, "en"), NULL, "tn_language of invalid UTF-8");

  check_text(textnorm_itn(NULL), NULL, "itn of null");
  check_text(textnorm_itn_sentence(NULL), NULL, "itn_sentence of null");
  check_text(textnorm_itn_sentence_with(NULL, 1, 3, 1), NULL, "itn_sentence_with of null");
  check_text(textnorm_tn(NULL), NULL, "tn of null");
  check_text(textnorm_tn_sentence(NULL), NULL, "tn_sentence of null");
  check_text(textnorm_itn(invalid), NULL, "itn of invalid UTF-8");
  check_text(textnorm_itn_sentence(invalid), NULL, "itn_sentence of invalid UTF-8");
  check_text(textnorm_itn_sentence_with(invalid, 0, 0, 0), NULL, "itn_sentence_with of invalid");
  check_text(textnorm_tn(invalid), NULL, "tn of invalid UTF-8");
  check_text(textnorm_tn_sentence(invalid), NULL, "tn_sentence of invalid UTF-8");
  check_text(textnorm_itn("\xC0\x80"), NULL, "an overlong NUL is invalid");

  textnorm_clear_rules();
  textnorm_add_rule("Open AI", "OpenAI");
  textnorm_add_rule(invalid, "x");
  textnorm_add_rule("y", invalid);
  textnorm_add_rule(NULL, "x");
  textnorm_add_rule("x", NULL);
  check(textnorm_rule_count() == 1, "only the valid rule is added");
  check_text(textnorm_itn("open ai"), "OpenAI", "itn applies a rule");
  check_text(textnorm_itn_sentence("I like open ai"), "I like OpenAI", "sentence applies a rule");
  check(textnorm_remove_rule(invalid) == 0, "removing invalid UTF-8");
  check(textnorm_remove_rule(NULL) == 0, "removing null");
  check(textnorm_remove_rule("closed ai") == 0, "removing a missing rule");
  check(textnorm_remove_rule("OPEN AI") == 1, "removing in another case");
  textnorm_add_rule("", "said nothing");
  check_text(textnorm_itn("   "), "said nothing", "a rule for the empty spoken form");
  check_text(textnorm_itn_sentence("   "), "", "sentence mode of spaces stays empty");
  textnorm_clear_rules();
  check(textnorm_rule_count() == 0, "clear removes every rule");

  return failures == 0 ? 0 : 1;
}
