// The manifest of a Kokoro v3 release, which names the files a language folder must hold.
#include <filesystem>

#include "engine/tts/kokoro/kokoro_ane_error.h"
#include "engine/tts/kokoro/v3/kokoro_ane_v3_assets.h"
#include "fuzz/fuzz_support.h"
#include "platform/json/json.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  try {
    const auto manifest =
        corvane::KokoroAneV3Assets::decodeManifest(sayl::fuzz::textOf(data, size));
    // No listed file leads out of the language folder.
    for (const auto& file : corvane::KokoroAneV3Assets::requiredFiles(manifest)) {
      const std::filesystem::path path(file.path);
      sayl::fuzz::require(!path.empty() && path.is_relative(), "a listed path is relative");
      for (const auto& part : path) {
        sayl::fuzz::require(part != ".." && part != ".", "a listed path stays in its folder");
      }
      sayl::fuzz::require(file.bytes >= 0, "a listed size is not negative");
    }
  } catch (const platform::json::JsonError&) {
  } catch (const corvane::KokoroAneError&) {
  }
  return 0;
}
