// A NeuTTS-2E speaker reference ("samples/<speaker>.json"): its transcript and codec codes.
#include "engine/tts/neutts/neutts_prompt.h"
#include "fuzz/fuzz_support.h"
#include "platform/json/json.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  try {
    const auto reference =
        corvane::NeuTtsPrompt::decodeSpeakerReference(sayl::fuzz::textOf(data, size));
    for (const auto code : reference.codes) {
      sayl::fuzz::require(code >= 0 && code < 65536, "a code lies in the codebook");
    }
  } catch (const platform::json::JsonError&) {
  }
  return 0;
}
