// A Supertonic-3 voice style file ("voice_styles/<name>.json").
#include <stdexcept>
#include <string>
#include <vector>

#include "engine/tts/supertonic3/supertonic3_error.h"
#include "engine/tts/supertonic3/supertonic3_voice_style.h"
#include "fuzz/fuzz_files.h"
#include "fuzz/fuzz_support.h"
#include "platform/json/json.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string_view text = sayl::fuzz::textOf(data, size);
  try {
    const auto style = corvane::Supertonic3VoiceStyleData::decode(text);
    // What decodes writes back and decodes the same.
    sayl::fuzz::require(corvane::Supertonic3VoiceStyleData::decode(style.encode()) == style,
                        "a voice style reads back as written");
  } catch (const platform::json::JsonError&) {
  } catch (const std::invalid_argument&) {
  }
  try {
    const auto file = sayl::fuzz::writeScratchFile("voice_styles/M1.json", text);
    const auto style = corvane::Supertonic3VoiceStyle::load(file);
    // The shapes are checked at loading; the number of values only when the pipeline builds its
    // tensors.
    sayl::fuzz::require(style.ttlDims == std::vector<std::int64_t>{1, 50, 256} &&
                            style.dpDims == std::vector<std::int64_t>{1, 8, 16},
                        "a loaded style has the shapes the models take");
  } catch (const corvane::Supertonic3Error&) {
  }
  return 0;
}
