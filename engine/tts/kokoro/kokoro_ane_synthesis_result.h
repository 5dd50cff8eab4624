#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace corvane {

// The seven stages of the Kokoro pipeline; the raw value names the stage in error texts.
enum class KokoroAneStage { albert, postAlbert, alignment, prosody, noise, vocoder, tail };

namespace KokoroAneStages {
std::span<const KokoroAneStage> allCases();
std::string_view rawValue(KokoroAneStage stage);
std::string_view modelFileName(KokoroAneStage stage);
}  // namespace KokoroAneStages

// Milliseconds per stage; the last three belong to the v3 pipeline.
struct KokoroAneStageTimings {
  double albert = 0;
  double postAlbert = 0;
  double alignment = 0;
  double prosody = 0;
  double noise = 0;
  double vocoder = 0;
  double tail = 0;
  double nativeSource = 0;
  double decoder = 0;
  double generator = 0;

  double total() const;
  bool operator==(const KokoroAneStageTimings&) const = default;
};

struct KokoroAneSynthesisResult {
  std::vector<float> samples;
  int sampleRate = 24000;
  std::int64_t encoderTokens = 0;
  std::int64_t acousticFrames = 0;
  std::vector<std::int32_t> inputIds;
  std::vector<std::int32_t> predictedDurations;
  std::optional<std::string> normalizedText;
  std::string phonemes;
  KokoroAneStageTimings timings;
  bool usedFastVocoder = false;

  // Seconds of audio.
  double duration() const;
  // The chunks of one text joined: audio and ids appended, counts and timings summed, the fast
  // vocoder only when every chunk used it.
  static KokoroAneSynthesisResult concatenate(std::span<const KokoroAneSynthesisResult> results);
};

}  // namespace corvane
