// A speech model's vocabulary file, downloaded with the model.
#include <charconv>
#include <string>

#include "engine/asr/parakeet/parakeet_vocabulary.h"
#include "fuzz/fuzz_support.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string_view text = sayl::fuzz::textOf(data, size);
  try {
    corvane::parseParakeetVocabulary(text);
  } catch (const corvane::ParakeetVocabularyError&) {
  }
  // A key that reads as an id is that id written in decimal, give or take a sign and zeros.
  if (const auto id = corvane::parseTokenIdKey(text)) {
    char written[32];
    const auto end = std::to_chars(written, written + sizeof written, *id).ptr;
    sayl::fuzz::require(corvane::parseTokenIdKey(std::string_view(written, end - written)) == id,
                        "a token id reads back from its decimal form");
  }
  return 0;
}
