#pragma once

#include <cstdint>
#include <functional>
#include <span>
#include <stop_token>
#include <vector>

#include "engine/tts/luxtts/luxtts_synthesizer.h"
#include "engine/tts/luxtts/luxtts_tokenizer.h"

namespace corvane {

class AppLogger;

// One synthesis pass: prompt ids, text ids, prompt samples at 24 kHz, seed and speed.
using LuxTtsPass = std::function<LuxTtsSynthesisResult(
    std::span<const LuxTtsTokenId>, std::span<const LuxTtsTokenId>, std::span<const float>,
    std::uint64_t, float)>;

struct LuxTtsSpanRequest {
  std::vector<LuxTtsTokenId> tokenIds;
  std::vector<float> promptSamples;  // the whole clip at 24 kHz
  std::vector<LuxTtsTokenId> promptTokenIds;
  std::uint64_t seed = 0;
  std::int64_t maxRedraws = 0;
  float speed = 1.0F;
  std::vector<double> pausePositions;  // fractions of the text that allow one more pause
};

// Speaks the text in one pass when it fits the models, else in balanced spans, each conditioned
// on the audio of the one before; re-draws a pass with more pauses than its text explains and
// joins the spans with a short crossfade. Throws LuxTtsError, the pass's errors unchanged, or
// platform::CancellationError when `stop` is requested before a pass.
LuxTtsSynthesisResult luxTtsSynthesizeSpans(const LuxTtsSpanRequest& request,
                                            const LuxTtsTokenizer& tokenizer,
                                            const LuxTtsPass& pass, const AppLogger& logger,
                                            std::stop_token stop = {});

}  // namespace corvane
