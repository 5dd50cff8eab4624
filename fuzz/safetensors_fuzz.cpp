// A safetensors file: the Chatterbox tables and voices, PocketTTS's voice caches.
#include <string>

#include "engine/tts/chatterbox/chatterbox_error.h"
#include "engine/tts/chatterbox/safetensors_file.h"
#include "fuzz/fuzz_files.h"
#include "fuzz/fuzz_support.h"
#include "platform/json/json.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const auto file =
      sayl::fuzz::writeScratchFile("tables.safetensors", sayl::fuzz::textOf(data, size));
  try {
    const corvane::SafetensorsFile tensors = corvane::SafetensorsFile::open(file);
    // Every tensor the header lists lies inside the file, and reads as what its type says or
    // is refused.
    for (const auto& [name, entry] : tensors.entries()) {
      sayl::fuzz::require(
          entry.begin >= 0 && entry.begin <= entry.end &&
              tensors.dataStart() + entry.end <= static_cast<std::int64_t>(tensors.data().size()),
          "a listed tensor lies inside the file");
      try {
        if (entry.dtype == "I32") {
          tensors.int32s(name);
        } else {
          const auto values = tensors.floats(name);
          tensors.table(name);
          (void)values;
        }
      } catch (const corvane::ChatterboxError&) {
      }
    }
  } catch (const corvane::ChatterboxError&) {
  } catch (const platform::json::JsonError&) {
  }
  return 0;
}
