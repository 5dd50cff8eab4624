// Supertonic-3's model configuration, "tts.json".
#include <stdexcept>

#include "engine/tts/supertonic3/supertonic3_config.h"
#include "fuzz/fuzz_support.h"
#include "platform/json/json.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  try {
    const auto config = corvane::Supertonic3Config::decode(sayl::fuzz::textOf(data, size));
    const auto again = corvane::Supertonic3Config::decode(config.encode());
    sayl::fuzz::require(again.ae.sampleRate == config.ae.sampleRate &&
                            again.ae.baseChunkSize == config.ae.baseChunkSize &&
                            again.ttl.chunkCompressFactor == config.ttl.chunkCompressFactor &&
                            again.ttl.latentDim == config.ttl.latentDim,
                        "a configuration reads back as written");
  } catch (const platform::json::JsonError&) {
  } catch (const std::invalid_argument&) {
  }
  return 0;
}
