// A Kokoro voice pack, in its binary form (510 rows of 256 floats) or its JSON form.
#include <string>

#include "engine/tts/kokoro/kokoro_ane_error.h"
#include "engine/tts/kokoro/kokoro_ane_voice_pack.h"
#include "fuzz/fuzz_files.h"
#include "fuzz/fuzz_support.h"
#include "platform/json/json.h"

namespace {

void checkStyles(const corvane::KokoroAneVoicePack& pack) {
  for (const std::int64_t phonemes : {std::int64_t{-5}, std::int64_t{0}, std::int64_t{1},
                                      std::int64_t{510}, std::int64_t{100000}}) {
    const auto styles = pack.styles(phonemes);
    sayl::fuzz::require(styles.styleS.size() == 128 && styles.styleTimbre.size() == 128,
                        "a style row has both halves");
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string_view text = sayl::fuzz::textOf(data, size);
  try {
    const auto pack =
        corvane::KokoroAneVoicePack::load(sayl::fuzz::writeScratchFile("af_heart.bin", text));
    checkStyles(pack);
    sayl::fuzz::require(pack.binaryData() == text, "a binary pack writes back as read");
  } catch (const corvane::KokoroAneError&) {
  }
  try {
    checkStyles(corvane::KokoroAneVoicePack::parseJSON(text));
  } catch (const corvane::KokoroAneError&) {
  } catch (const platform::json::JsonError&) {
  }
  return 0;
}
