#pragma once

#include <cstdint>
#include <stop_token>
#include <string_view>
#include <vector>

#include "engine/tts/neutts/neutts_models.h"

namespace corvane {

// One NeuTTS-2E synthesis: the prompt's prefill in one 768-position window, a stateful decode
// that samples speech tokens against the cached keys and values until the end token or the end
// of the 2048-position context, then the codec. Each call owns its decode state and its
// generator, so calls never share a cache and a seed repeats the tokens.
class NeuTtsSynthesizer {
 public:
  struct Result {
    std::vector<float> samples;
    int codeCount = 0;  // before the codec's cap
    double prefillSeconds = 0;
    double decodeSeconds = 0;
    int decodeSteps = 0;  // tokens sampled, the end token included
    double codecSeconds = 0;
  };

  explicit NeuTtsSynthesizer(NeuTtsModels models) : models_(std::move(models)) {}

  // Throws NeuTtsPrompt::PromptError (unknown speaker or emotion, missing special token, prompt
  // too long), NeuTtsSynthesisError (invalid topK, missing output, no speech), the speaker
  // file's and the runtime's errors, or platform::CancellationError when `stop` is requested
  // (checked between stages and decode steps).
  Result synthesize(std::string_view text, std::string_view speaker, std::string_view emotion,
                    float temperature, int topK, std::uint64_t seed,
                    std::stop_token stop = {}) const;

  // The codec's samples for the first 2000 codes; throws NeuTtsSynthesisError::missingOutput
  // or the runtime's error.
  std::vector<float> runCodec(const std::vector<std::int64_t>& codes) const;

 private:
  NeuTtsModels models_;
};

}  // namespace corvane
