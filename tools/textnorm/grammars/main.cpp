// Compiles the grammars of every language and writes each, as the library embeds it, into the
// folder given: textnorm_grammars <folder>.
#include <filesystem>
#include <fstream>
#include <iostream>

#include "tools/textnorm/grammars/checks.h"
#include "tools/textnorm/grammars/grammar_member.h"
#include "tools/textnorm/grammars/languages.h"

int main(int argc, char** argv) {
  if (argc != 2) {
    std::cerr << "usage: textnorm_grammars <output folder>\n";
    return 2;
  }
  const std::filesystem::path folder = argv[1];
  try {
    std::filesystem::create_directories(folder);
    for (const auto& language : textnorm::grammars::allLanguageRules()) {
      for (const auto& [fileName, grammar] : textnorm::grammars::compileLanguage(language)) {
        const auto member = textnorm::grammars::grammarMember(grammar, fileName);
        std::ofstream out(folder / fileName, std::ios::binary | std::ios::trunc);
        out.write(member.data(), static_cast<std::streamsize>(member.size()));
        if (!out.flush()) throw std::runtime_error("cannot write " + (folder / fileName).string());
      }
    }
  } catch (const std::exception& error) {
    std::cerr << "textnorm_grammars: " << error.what() << "\n";
    return 1;
  }
  return 0;
}
