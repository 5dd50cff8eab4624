#ifndef TEXTNORM_H
#define TEXTNORM_H

/* Text normalization of UTF-8 text: written to spoken (tn) and spoken to written (itn), with user
 * rules that the spoken-to-written side consults first. Every function may be called from any
 * thread at any time and never unwinds into its caller. A returned text is the caller's, released
 * with textnorm_free_string only; null means "keep your input". */

#include <stdint.h>

#ifdef __cplusplus
extern "C" {
#endif

void textnorm_add_rule(const char* spoken, const char* written);
int32_t textnorm_remove_rule(const char* spoken);
void textnorm_clear_rules(void);
uint32_t textnorm_rule_count(void);

char* textnorm_itn(const char* text);
char* textnorm_itn_sentence(const char* text);
/* A max_span of 0 means 16. */
char* textnorm_itn_sentence_with(const char* text, int32_t grouped_numbers, uint32_t max_span,
                                 int32_t second_as_word);

char* textnorm_tn(const char* text);
char* textnorm_tn_sentence(const char* text);
/* lang: "en", "zh", "ja", "fr", "es", "de" or "hi", exactly. */
char* textnorm_tn_language(const char* text, const char* lang);

void textnorm_free_string(char* s);
const char* textnorm_version(void);

#ifdef __cplusplus
}
#endif

#endif
