// A compiled MeCab dictionary: "sys.dic", "unk.dic", "char.bin" and "matrix.bin" (the input's
// parts between "\n=====\n" lines, in that order), opened and looked up.
#include <string>

#include "engine/tts/frontend/japanese_mecab_dictionary.h"
#include "engine/tts/kokoro/kokoro_ane_error.h"
#include "fuzz/fuzz_files.h"
#include "fuzz/fuzz_support.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const auto parts = sayl::fuzz::split(sayl::fuzz::textOf(data, size), "\n=====\n");
  const char* names[] = {"sys.dic", "unk.dic", "char.bin", "matrix.bin"};
  for (std::size_t file = 0; file < 4; ++file) {
    sayl::fuzz::writeScratchFile(std::filesystem::path("dictionary") / names[file],
                                 file < parts.size() ? parts[file] : "");
  }
  try {
    const corvane::JapaneseMecabDictionary dictionary(sayl::fuzz::scratchFolder() / "dictionary");
    const std::string text = "\u3053\u3093\u306b\u3061\u306f\u4e16\u754c abc 123";
    for (std::size_t start = 0; start < text.size(); ++start) {
      for (const auto& entry : dictionary.system().lookup(text, text.size(), start)) {
        dictionary.system().features(entry.featureOffset);
        dictionary.connectionCost(entry.rightID, entry.leftID);
      }
      dictionary.unknown().exactLookup(text.substr(start));
    }
    for (const char32_t c : {U'a', U'\u3042', U'\u4e16', U'\uffff', U'\U0001F600'}) {
      const auto info = dictionary.charInfo(c);
      dictionary.unknownEntries(info.defaultCategory);
    }
  } catch (const corvane::KokoroAneError&) {
  } catch (const std::filesystem::filesystem_error&) {
  }
  return 0;
}
