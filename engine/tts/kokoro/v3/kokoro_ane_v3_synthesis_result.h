#pragma once

#include <cstdint>
#include <map>
#include <span>
#include <string>

#include "engine/tts/kokoro/kokoro_ane_synthesis_result.h"
#include "engine/tts/kokoro/v3/kokoro_ane_v3_pipeline.h"

// A v3 run as the engine reports every synthesis, whichever generation made it.
namespace corvane::KokoroAneV3Results {

// Milliseconds by model key to the stage timings: the Albert model and its buckets make
// `albert`, the decoder buckets `decoder`, the source generator `generator`; keys no field
// names are left out.
KokoroAneStageTimings timings(const std::map<std::string, double>& stageTimes);

// The run's audio, frames, durations and timings over `inputIds`; no text fields.
KokoroAneSynthesisResult result(KokoroAneV3Output output, std::span<const std::int32_t> inputIds);

}  // namespace corvane::KokoroAneV3Results
