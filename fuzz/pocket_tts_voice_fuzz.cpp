// A PocketTTS voice file (a safetensors file of each layer's attention cache and offset), read
// as a download is checked before it is stored.
#include <string>

#include "engine/tts/pockettts/pocket_tts_constants_loader.h"
#include "engine/tts/pockettts/pocket_tts_error.h"
#include "engine/tts/pockettts/pocket_tts_voice_pack.h"
#include "fuzz/fuzz_support.h"
#include "platform/json/json.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  sayl::fuzz::discardLogs();
  try {
    const corvane::PocketTtsVoiceData voice = corvane::PocketTtsConstantsLoader::parseVoice(
        std::string(sayl::fuzz::textOf(data, size)), "voice");
    if (voice.cacheSnapshot) {
      for (const auto& layer : voice.cacheSnapshot->layers) {
        sayl::fuzz::require(layer.offset >= 0, "a layer's offset is not negative");
      }
    }
  } catch (const corvane::PocketTtsConstantsLoader::LoadError&) {
  } catch (const corvane::PocketTTSError&) {
  } catch (const platform::json::JsonError&) {
  }
  return 0;
}
