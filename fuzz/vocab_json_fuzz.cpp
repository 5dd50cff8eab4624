// A phoneme vocabulary ("vocab.json" of Kokoro and Paradee): symbols to token ids.
#include <string>

#include "engine/tts/frontend/kokoro_ane_vocab.h"
#include "engine/tts/kokoro/kokoro_ane_error.h"
#include "fuzz/fuzz_files.h"
#include "fuzz/fuzz_support.h"
#include "platform/json/json.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string_view text = sayl::fuzz::textOf(data, size);
  try {
    const auto vocab =
        corvane::KokoroAneVocab::load(sayl::fuzz::writeScratchFile("vocab.json", text));
    for (const std::string_view phonemes :
         {std::string_view("h\u0259l\u02c8O w\u02c8\u025c\u0279ld."), text.substr(0, 300)}) {
      try {
        vocab.encode(phonemes);
      } catch (const corvane::KokoroAneError&) {
      }
    }
  } catch (const corvane::KokoroAneError&) {
  } catch (const platform::json::JsonError&) {
  }
  return 0;
}
