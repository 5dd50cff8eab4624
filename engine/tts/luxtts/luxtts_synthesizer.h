#pragma once

#include <cstdint>
#include <memory>
#include <span>
#include <string>
#include <vector>

#include "engine/foundation/app_logger.h"
#include "engine/tts/luxtts/luxtts_tokenizer.h"

namespace corvane {

class LuxTtsModelStore;

struct LuxTtsSynthesisResult {
  std::vector<float> samples;  // mono, clipped to [-1, 1]
  std::int64_t sampleRate = 48000;
  std::int64_t promptFrames = 0;
  std::int64_t generatedFrames = 0;
  std::int64_t featuresLength = 0;
  std::int64_t redraws = 0;
  std::int64_t residualPauses = 0;
};

// One synthesis pass: the prompt's voice and the text's tokens to 48 kHz audio, by four
// flow-matching steps and the vocoder of the smallest bucket that holds the generated frames.
class LuxTtsSynthesizer {
 public:
  LuxTtsSynthesizer(AppLogger logger, std::shared_ptr<LuxTtsModelStore> store)
      : logger_(std::move(logger)), store_(std::move(store)) {}

  // promptSamples: mono at 24 kHz, at most the first 5 s used. Throws LuxTtsError.
  LuxTtsSynthesisResult synthesize(std::span<const LuxTtsTokenId> promptTokens,
                                   std::span<const LuxTtsTokenId> textTokens,
                                   std::span<const float> promptSamples, std::uint64_t seed,
                                   float speed) const;

  const std::shared_ptr<LuxTtsModelStore>& store() const { return store_; }

 private:
  AppLogger logger_;
  std::shared_ptr<LuxTtsModelStore> store_;
};

// The shortest decimal text of a float with at least one fractional digit ("0.0", "1.5").
std::string luxTtsFloatText(float value);

}  // namespace corvane
