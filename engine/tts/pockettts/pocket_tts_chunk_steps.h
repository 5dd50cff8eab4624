#pragma once

#include <cstdint>
#include <functional>
#include <stop_token>
#include <string>
#include <vector>

#include "engine/tts/pockettts/pocket_tts_kv_cache.h"
#include "engine/tts/pockettts/pocket_tts_mimi_decoding.h"

namespace platform::ml {
class MLModel;
}

namespace corvane {
class AppLogger;
struct PocketTtsLayerKeys;
class SeededRNG;
}  // namespace corvane

// The frame loop every generation road shares once a chunk is conditioned: end of speech and
// its tail, the word budget, the cache's room, Mimi decoding and the exhaustion check.
namespace corvane::PocketTtsSynthesizer {

// How one road runs its models for a step.
class ChunkStepper {
 public:
  virtual ~ChunkStepper() = default;
  // Runs the language model for the next step and returns its end-of-speech logit.
  virtual float step() = 0;
  // The latent of the step just run; it becomes the next step's input. Asked for only when the
  // step yields a frame.
  virtual std::vector<float> latent() = 0;
};

// The stateless road: the flow language model over the chunk's cache, then the flow decoder.
class KVCacheStepper : public ChunkStepper {
 public:
  struct Parts {
    const std::vector<float>& bosEmbedding;
    const ArrayPointer& bosEmb;
    KVCacheState& cache;
    const platform::ml::MLModel& stepModel;
    const PocketTtsLayerKeys& flowlmLayerKeys;
    const platform::ml::MLModel& flowModel;
    SeededRNG& rng;
    float temperature;
  };

  explicit KVCacheStepper(Parts parts);
  float step() override;
  std::vector<float> latent() override;

 private:
  Parts parts_;
  ArrayPointer sequence_;
  ArrayPointer transformerOut_;
};

struct ChunkSteps {
  // Where conditioning ended.
  std::int64_t position = 0;
  // generationFrameLimit of the chunk's text.
  std::int64_t frameLimit = 0;
  // Frames the prepared text allows after end of speech.
  int framesAfterEos = 1;
  // Names the chunk in log lines: "Stream chunk 2", "Session chunk 0 (state)".
  std::string label;
  // The synthesizer's logger when none is given.
  const AppLogger* logger = nullptr;
};

struct ChunkDecoder {
  MimiState& state;
  const platform::ml::MLModel& model;
  const PocketTtsMimiKeys& keys;
};

// Emits each frame's samples with its step. Returns false when stopped before the chunk ended
// (no end check then); throws processingFailed when the cache bounded the loop before speech
// ended, after the frames that fitted.
bool runChunkSteps(std::stop_token stop, const ChunkSteps& steps, ChunkStepper& stepper,
                   ChunkDecoder decoder,
                   const std::function<void(std::vector<float>, std::int64_t)>& emit);

}  // namespace corvane::PocketTtsSynthesizer
