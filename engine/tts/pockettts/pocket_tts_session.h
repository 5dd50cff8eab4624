#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <stop_token>
#include <string>

#include "engine/tts/pockettts/pocket_tts_constants_bundle.h"
#include "engine/tts/pockettts/pocket_tts_frame_stream.h"
#include "engine/tts/pockettts/pocket_tts_kv_cache.h"
#include "engine/tts/pockettts/pocket_tts_layer_keys.h"
#include "engine/tts/pockettts/pocket_tts_mimi_decoding.h"
#include "engine/tts/pockettts/pocket_tts_options.h"
#include "engine/tts/pockettts/pocket_tts_state_engine.h"
#include "engine/tts/pockettts/pocket_tts_text_channel.h"
#include "engine/tts/pockettts/pocket_tts_voice_data.h"
#include "engine/tts/pockettts/seeded_rng.h"

namespace platform::ml {
class MLModel;
class MLMultiArray;
}  // namespace platform::ml

namespace corvane {

// A long-lived synthesis into which a caller feeds text over time and from which it reads frames
// as they are decoded. The voice is conditioned once; every chunk starts from it again, while
// the Mimi state and the noise generator carry on across chunks and texts, so the audio is one
// continuous voice.
//
// Two configurations, fixed when the session is built: the key-value one, whose cache the
// session holds as arrays and passes through stateless models, and the state one, whose cache
// lives in the stateful model's state.
//
// enqueue and finish may be called from any thread; the generation runs on the session's own
// worker, which the frame stream owns. Destroying the session stops the worker and waits for
// it: the step under way completes, nothing further runs.
class PocketTtsSession {
 public:
  using Model = std::shared_ptr<const platform::ml::MLModel>;

  // Everything the factories set; the key-value models and keys are absent in the state
  // configuration, the state models and voice in the key-value one.
  struct Setup {
    Model condModel;
    Model condPrefillModel;
    bool useCondPrefill = false;
    Model stepModel;
    Model flowModel;
    Model mimiModel;
    std::optional<PocketTtsLayerKeys> condLayerKeys;
    std::optional<PocketTtsLayerKeys> condPrefillLayerKeys;
    std::optional<PocketTtsLayerKeys> flowlmLayerKeys;
    PocketTtsMimiKeys mimiKeys;
    // The cache after the voice; chunks condition copies of it.
    std::optional<PocketTtsSynthesizer::KVCacheState> voiceKVSnapshot;
    std::shared_ptr<const PocketTtsConstantsBundle> constants;
    std::shared_ptr<platform::ml::MLMultiArray> bosEmb;
    float temperature = 0.7F;
    PocketTtsLanguage language = PocketTtsLanguage::english;
    std::int64_t maxTokensPerChunk = 1;
    std::int64_t voiceCachePosition = 0;
    PocketTtsSynthesizer::MimiState mimiState;
    SeededRNG rng{0};
    std::optional<PocketTtsStateModels> stateModels;
    std::optional<PocketTtsVoiceData> stateVoiceData;
  };

  explicit PocketTtsSession(Setup setup);
  ~PocketTtsSession();
  PocketTtsSession(const PocketTtsSession&) = delete;
  PocketTtsSession& operator=(const PocketTtsSession&) = delete;

  // Starts the worker; the factories do this before they hand the session out.
  void start();

  // Speaks `text` after the texts before it. Dropped once the session has finished, been
  // cancelled or failed.
  void enqueue(std::string text);
  // Speaks what was enqueued, then ends the frame stream.
  void finish();
  // Stops now and returns once the worker has ended; the frame stream ends without an error.
  void cancel();

  // The frames, each with its text's utteranceIndex; valid once started. The stream ends with
  // the first error of a chunk, after the frames before it.
  PocketTtsFrameStream& frames();

  // What the session was built with; the Mimi state and generator only between runs.
  const Setup& setup() const { return setup_; }

 private:
  void runGenerationLoop(std::stop_token stop, PocketTtsFrameSink& sink);
  void generateChunk(std::stop_token stop, PocketTtsFrameSink& sink, const std::string& text,
                     bool isMidSentence, std::int64_t chunkIndex, std::int64_t chunkCount,
                     std::int64_t utteranceIndex);
  void generateChunkWithState(std::stop_token stop, PocketTtsFrameSink& sink,
                              const std::string& text, bool isMidSentence, std::int64_t chunkIndex,
                              std::int64_t chunkCount, std::int64_t utteranceIndex);
  PocketTtsStateEngine& stateEngine();
  const PocketTtsStateEngine::Fp16Snapshot& stateVoiceSnapshot(PocketTtsStateEngine& engine);

  Setup setup_;
  PocketTtsTextChannel texts_;
  std::unique_ptr<PocketTtsStateEngine> stateEngine_;
  std::optional<PocketTtsStateEngine::Fp16Snapshot> stateVoiceSnapshot_;
  // Last: destroyed first, so the worker has stopped before anything it reads goes.
  std::optional<PocketTtsFrameStream> frames_;
};

}  // namespace corvane
