#pragma once

#include <cstddef>
#include <string_view>

namespace textnorm {

// The sixteen grammars built into the library, each a gzip member (load_grammar).
enum class GrammarId {
  enClassify,
  enVerbalize,
  enPostprocess,
  zhClassify,
  zhVerbalize,
  jaClassify,
  jaVerbalize,
  frClassify,
  frVerbalize,
  esClassify,
  esVerbalize,
  deClassify,
  deVerbalize,
  hiClassify,
  hiVerbalize,
  hiPostprocess,
};
constexpr std::size_t kGrammarCount = 16;

std::string_view embeddedGrammar(GrammarId grammar);

}  // namespace textnorm
