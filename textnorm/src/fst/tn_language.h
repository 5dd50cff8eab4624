#ifndef TEXTNORM_SRC_FST_TN_LANGUAGE_H
#define TEXTNORM_SRC_FST_TN_LANGUAGE_H

#ifdef __cplusplus
extern "C" {
#endif

/* Written text to its spoken form through the compiled grammars of one language: "en", "zh",
   "ja", "fr", "es", "de" or "hi". A new text the caller releases, or null for a null argument,
   text that is not UTF-8, or another language code. */
char* textnorm_tn_language(const char* text, const char* lang);

#ifdef __cplusplus
}
#endif

#endif
