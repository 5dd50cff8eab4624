#pragma once

#include <memory>
#include <optional>
#include <stop_token>
#include <vector>

#include "engine/tts/pockettts/pocket_tts_constants_bundle.h"
#include "engine/tts/pockettts/pocket_tts_frame_stream.h"
#include "engine/tts/pockettts/pocket_tts_layer_keys.h"
#include "engine/tts/pockettts/pocket_tts_mimi_decoding.h"
#include "engine/tts/pockettts/pocket_tts_options.h"
#include "engine/tts/pockettts/pocket_tts_text_chunking.h"
#include "engine/tts/pockettts/pocket_tts_voice_data.h"
#include "engine/tts/pockettts/seeded_rng.h"

namespace platform::ml {
class MLModel;
class MLMultiArray;
}  // namespace platform::ml

namespace corvane::PocketTtsSynthesizer {

// Everything one stream needs; used by one run only. Every chunk starts from the voice again;
// the Mimi state and the generator carry on from chunk to chunk, so the audio is seamless.
struct StreamingGenerator {
  PocketTtsConstantsBundle constants;
  PocketTtsVoiceData voiceData;
  std::vector<TextChunk> chunks;
  std::shared_ptr<const platform::ml::MLModel> condModel;
  // The cond_step model again when there is none.
  std::shared_ptr<const platform::ml::MLModel> condPrefillModel;
  bool useCondPrefill = false;
  std::shared_ptr<const platform::ml::MLModel> stepModel;
  std::shared_ptr<const platform::ml::MLModel> flowModel;
  std::shared_ptr<const platform::ml::MLModel> mimiModel;
  PocketTtsLayerKeys condLayerKeys;
  std::optional<PocketTtsLayerKeys> condPrefillLayerKeys;
  PocketTtsLayerKeys flowlmLayerKeys;
  PocketTtsMimiKeys mimiKeys;
  MimiState mimiState;
  std::shared_ptr<platform::ml::MLMultiArray> bosEmb;
  SeededRNG rng{0};
  float temperature = 0.7F;
  PocketTtsLanguage language = PocketTtsLanguage::english;

  // Yields the frames chunk by chunk; throws the first error. Returns early, without an
  // error, once `stop` is requested.
  void run(std::stop_token stop, PocketTtsFrameSink& sink);
};

// Runs the generator on its own worker behind the returned stream.
PocketTtsFrameStream makeFrameStream(std::unique_ptr<StreamingGenerator> generator);

}  // namespace corvane::PocketTtsSynthesizer
