#pragma once

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <mutex>
#include <optional>
#include <stop_token>
#include <string>
#include <string_view>
#include <vector>

#include "engine/models/download_progress.h"
#include "engine/tts/neutts/neutts_models.h"

namespace corvane {

// The NeuTTS-2E engine: speaks a text in the voice of one of four reference speakers. Loads its
// models once, from the synthesis cache's models folder (downloading them when needed), and
// synthesizes one call at a time: its operations take its lock and run on the caller's thread.
class NeuTtsManager {
 public:
  struct Audio {
    std::vector<float> samples;
    int sampleRate = 24000;
  };

  NeuTtsManager() = default;

  // Does nothing once loaded. Throws the model set's errors and leaves the manager unloaded,
  // so the next call tries again; platform::CancellationError when `stop` is requested.
  void initialize(const ProgressHandler& progressHandler = {}, std::stop_token stop = {});

  // Initializes first when needed. Throws the initialization's and the synthesizer's errors.
  Audio synthesize(std::string_view text, std::string_view speaker, std::string_view emotion,
                   float temperature, int topK, std::uint64_t seed, std::stop_token stop = {});

  // Whether the models are loaded; answers without waiting for a call in progress.
  bool isAvailable() const { return available_.load(std::memory_order_acquire); }

 private:
  void initializeLocked(const ProgressHandler& progressHandler, std::stop_token stop);

  std::mutex mutex_;
  std::optional<NeuTtsModels> models_;
  std::atomic<bool> available_ = false;
};

// "Synthesized 3.52s (176 codes): prefill 85ms, decode 21.3ms/token, codec 140ms": whole
// milliseconds cut toward zero, the decode time per sampled token.
std::string neuTtsTimingLine(std::size_t sampleCount, int codeCount, double prefillSeconds,
                             double decodeSeconds, int decodeSteps, double codecSeconds);

}  // namespace corvane
