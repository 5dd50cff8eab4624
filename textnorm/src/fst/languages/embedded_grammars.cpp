#include "textnorm/src/fst/languages/embedded_grammars.h"

#include <array>

// The generator writes the grammars into the build tree (TEXTNORM_GRAMMAR_FOLDER); the assembler
// copies each into the read-only data between two symbols. Only a string literal can carry an
// .incbin directive, hence a macro where a function would otherwise do.
#define TEXTNORM_EMBED_GRAMMAR(name)                 \
  asm(".pushsection .rodata\n"                       \
      ".balign 16\n"                                 \
      ".global textnorm_grammar_" #name              \
      "\n"                                           \
      ".hidden textnorm_grammar_" #name              \
      "\n"                                           \
      "textnorm_grammar_" #name                      \
      ":\n"                                          \
      ".incbin \"" TEXTNORM_GRAMMAR_FOLDER "/" #name \
      ".fst\"\n"                                     \
      ".global textnorm_grammar_" #name              \
      "_end\n"                                       \
      ".hidden textnorm_grammar_" #name              \
      "_end\n"                                       \
      "textnorm_grammar_" #name                      \
      "_end:\n"                                      \
      ".popsection\n");                              \
  extern "C" const char textnorm_grammar_##name[];   \
  extern "C" const char textnorm_grammar_##name##_end[];

TEXTNORM_EMBED_GRAMMAR(en_classify)
TEXTNORM_EMBED_GRAMMAR(en_verbalize)
TEXTNORM_EMBED_GRAMMAR(en_postprocess)
TEXTNORM_EMBED_GRAMMAR(zh_classify)
TEXTNORM_EMBED_GRAMMAR(zh_verbalize)
TEXTNORM_EMBED_GRAMMAR(ja_classify)
TEXTNORM_EMBED_GRAMMAR(ja_verbalize)
TEXTNORM_EMBED_GRAMMAR(fr_classify)
TEXTNORM_EMBED_GRAMMAR(fr_verbalize)
TEXTNORM_EMBED_GRAMMAR(es_classify)
TEXTNORM_EMBED_GRAMMAR(es_verbalize)
TEXTNORM_EMBED_GRAMMAR(de_classify)
TEXTNORM_EMBED_GRAMMAR(de_verbalize)
TEXTNORM_EMBED_GRAMMAR(hi_classify)
TEXTNORM_EMBED_GRAMMAR(hi_verbalize)
TEXTNORM_EMBED_GRAMMAR(hi_postprocess)

namespace textnorm {
namespace {

std::string_view bytesBetween(const char* begin, const char* end) {
  return {begin, static_cast<std::size_t>(end - begin)};
}

}  // namespace

std::string_view embeddedGrammar(GrammarId grammar) {
  // In the order of GrammarId.
  static const std::array<std::string_view, kGrammarCount> kEmbeddedGrammars = {
      bytesBetween(textnorm_grammar_en_classify, textnorm_grammar_en_classify_end),
      bytesBetween(textnorm_grammar_en_verbalize, textnorm_grammar_en_verbalize_end),
      bytesBetween(textnorm_grammar_en_postprocess, textnorm_grammar_en_postprocess_end),
      bytesBetween(textnorm_grammar_zh_classify, textnorm_grammar_zh_classify_end),
      bytesBetween(textnorm_grammar_zh_verbalize, textnorm_grammar_zh_verbalize_end),
      bytesBetween(textnorm_grammar_ja_classify, textnorm_grammar_ja_classify_end),
      bytesBetween(textnorm_grammar_ja_verbalize, textnorm_grammar_ja_verbalize_end),
      bytesBetween(textnorm_grammar_fr_classify, textnorm_grammar_fr_classify_end),
      bytesBetween(textnorm_grammar_fr_verbalize, textnorm_grammar_fr_verbalize_end),
      bytesBetween(textnorm_grammar_es_classify, textnorm_grammar_es_classify_end),
      bytesBetween(textnorm_grammar_es_verbalize, textnorm_grammar_es_verbalize_end),
      bytesBetween(textnorm_grammar_de_classify, textnorm_grammar_de_classify_end),
      bytesBetween(textnorm_grammar_de_verbalize, textnorm_grammar_de_verbalize_end),
      bytesBetween(textnorm_grammar_hi_classify, textnorm_grammar_hi_classify_end),
      bytesBetween(textnorm_grammar_hi_verbalize, textnorm_grammar_hi_verbalize_end),
      bytesBetween(textnorm_grammar_hi_postprocess, textnorm_grammar_hi_postprocess_end),
  };
  return kEmbeddedGrammars[static_cast<std::size_t>(grammar)];
}

}  // namespace textnorm
