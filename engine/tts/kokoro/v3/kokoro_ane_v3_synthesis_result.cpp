#include "engine/tts/kokoro/v3/kokoro_ane_v3_synthesis_result.h"

#include <string_view>
#include <utility>

namespace corvane::KokoroAneV3Results {
namespace {

double entry(const std::map<std::string, double>& stageTimes, const std::string& key) {
  const auto found = stageTimes.find(key);
  return found == stageTimes.end() ? 0.0 : found->second;
}

}  // namespace

KokoroAneStageTimings timings(const std::map<std::string, double>& stageTimes) {
  KokoroAneStageTimings timings;
  for (const auto& [key, milliseconds] : stageTimes) {
    const std::string_view name = key;
    if (name == "Albert" || name.starts_with("Albert_")) timings.albert += milliseconds;
    if (name.starts_with("Decoder_")) timings.decoder += milliseconds;
  }
  timings.postAlbert = entry(stageTimes, "PostAlbert");
  timings.alignment = entry(stageTimes, "Alignment");
  timings.prosody = entry(stageTimes, "Prosody");
  timings.noise = entry(stageTimes, "Noise");
  timings.vocoder = entry(stageTimes, "Vocoder");
  timings.tail = entry(stageTimes, "Tail");
  timings.nativeSource = entry(stageTimes, "NativeSource");
  timings.generator = entry(stageTimes, "SourceGenerator");
  return timings;
}

KokoroAneSynthesisResult result(KokoroAneV3Output output, std::span<const std::int32_t> inputIds) {
  KokoroAneSynthesisResult result;
  result.samples = std::move(output.samples);
  result.encoderTokens = static_cast<std::int64_t>(inputIds.size());
  result.acousticFrames = output.acousticFrames;
  result.inputIds.assign(inputIds.begin(), inputIds.end());
  result.predictedDurations = std::move(output.predictedDurations);
  result.timings = timings(output.stageTimes);
  result.usedFastVocoder = output.usedFastVocoder;
  return result;
}

}  // namespace corvane::KokoroAneV3Results
