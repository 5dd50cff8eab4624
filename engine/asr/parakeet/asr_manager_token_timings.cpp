#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstdlib>
#include <limits>
#include <string_view>

#include "engine/asr/parakeet/asr_manager.h"
#include "engine/foundation/asr_constants.h"

namespace corvane {

namespace {

constexpr double secondsPerFrame = 0.08;
constexpr double minimumTokenSeconds = 0.001;
constexpr int defaultEmissionDelayFrames = 1;

// Frames between the audio a token belongs to and the frame the decoder emitted it at. A value
// outside ±1,000,000 frames (more than a day of audio) is not a delay but a typo, and keeps the
// default rather than overflowing the frame arithmetic.
long long emissionDelayFrames() {
  const char* text = std::getenv("TDT_EMISSION_DELAY_FRAMES");
  if (text == nullptr) return defaultEmissionDelayFrames;
  std::string_view digits(text);
  if (!digits.empty() && digits.front() == '+') digits.remove_prefix(1);
  long long value = 0;
  const auto [end, error] = std::from_chars(digits.data(), digits.data() + digits.size(), value);
  constexpr long long limit = 1'000'000;
  if (digits.empty() || error != std::errc() || end != digits.data() + digits.size() ||
      value > limit || value < -limit) {
    return defaultEmissionDelayFrames;
  }
  return value;
}

std::string displayText(const ParakeetVocabulary& vocabulary, int tokenId) {
  const auto piece = vocabulary.find(tokenId);
  const std::string text =
      piece != vocabulary.end() ? piece->second : "token_" + std::to_string(tokenId);
  static constexpr std::string_view marker = ASRConstants::wordBoundaryPrefix;
  std::string spaced;
  for (std::size_t at = 0; at < text.size();) {
    if (text.compare(at, marker.size(), marker) == 0) {
      spaced += ' ';
      at += marker.size();
    } else {
      spaced += text[at++];
    }
  }
  return spaced;
}

}  // namespace

float AsrManager::calculateConfidence(int tokenCount, bool isEmpty,
                                      std::span<const float> confidences) const {
  if (isEmpty) return 0.1f;
  if (confidences.empty() || static_cast<int>(confidences.size()) != tokenCount) {
    logger_.warning("Expected token confidences but got none - this should not happen");
    return 0.5f;
  }
  float sum = 0;
  for (const float confidence : confidences) sum += confidence;
  const float mean = sum / static_cast<float>(tokenCount);
  if (mean >= 1.0f) return 1.0f;
  if (!(mean >= 0.1f)) return 0.1f;
  return mean;
}

std::vector<TokenTiming> AsrManager::buildTokenTimings(std::span<const int> tokenIds,
                                                       std::span<const int> timestamps,
                                                       std::span<const float> confidences,
                                                       std::span<const int> durations) const {
  if (tokenIds.empty() || timestamps.size() != tokenIds.size() ||
      confidences.size() != tokenIds.size()) {
    return {};
  }
  const bool hasDurations = !durations.empty();
  const std::size_t count =
      hasDurations ? std::min(tokenIds.size(), durations.size()) : tokenIds.size();

  struct Emission {
    int tokenId;
    int frame;
    float confidence;
    int duration;
  };
  std::vector<Emission> emissions;
  emissions.reserve(count);
  for (std::size_t i = 0; i < count; ++i) {
    emissions.push_back(
        {tokenIds[i], timestamps[i], confidences[i], hasDurations ? durations[i] : 0});
  }
  std::stable_sort(emissions.begin(), emissions.end(),
                   [](const Emission& a, const Emission& b) { return a.frame < b.frame; });

  const long long delay = emissionDelayFrames();
  const auto startOf = [&](int frame) {
    return static_cast<double>(std::max(0LL, frame - delay)) * secondsPerFrame;
  };
  const auto vocabulary = this->vocabulary();
  std::vector<TokenTiming> timings;
  timings.reserve(count);
  for (std::size_t i = 0; i < emissions.size(); ++i) {
    const Emission& emission = emissions[i];
    const double startTime = startOf(emission.frame);
    double endTime;
    if (hasDurations && emission.duration >= 1) {
      endTime = startTime + std::max(secondsPerFrame, emission.duration * secondsPerFrame);
    } else if (i + 1 == emissions.size()) {
      endTime = startTime + secondsPerFrame;
    } else {
      endTime = std::max(startTime + secondsPerFrame, startOf(emissions[i + 1].frame));
    }
    if (endTime <= startTime + minimumTokenSeconds) endTime = startTime + minimumTokenSeconds;
    timings.push_back({displayText(*vocabulary, emission.tokenId), emission.tokenId, startTime,
                       endTime, emission.confidence});
  }
  return timings;
}

}  // namespace corvane
