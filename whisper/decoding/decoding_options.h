#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/error/error.h"
#include "whisper/decoding/constants.h"

namespace larkspur {

enum class DecodingTask { transcribe, translate };
std::string_view description(DecodingTask task);

enum class ChunkingStrategy { none, vad };
std::string_view rawValue(ChunkingStrategy strategy);
std::optional<ChunkingStrategy> chunkingStrategyFromRawValue(std::string_view raw);

// How to decode a piece of audio. The engine never changes a caller's value; a component that
// needs another value works on its own copy. Every field has its default, so that designated
// initialisers may name only the fields they set.
struct DecodingOptions {
  bool verbose = false;
  DecodingTask task = DecodingTask::transcribe;
  std::optional<std::string> language{};
  float temperature = 0.0f;
  float temperatureIncrementOnFallback = 0.2f;
  std::int64_t temperatureFallbackCount = 5;
  std::int64_t sampleLength = Constants::maxTokenContext;
  std::int64_t topK = 5;
  bool usePrefillPrompt = true;
  bool usePrefillCache = true;
  // Left out, detection runs exactly where the prompt is not prefilled (off by default). Set
  // after usePrefillPrompt, whose value the default reads.
  bool detectLanguage = !usePrefillPrompt;
  bool skipSpecialTokens = false;
  bool withoutTimestamps = false;
  bool wordTimestamps = false;
  std::optional<float> maxInitialTimestamp{};
  std::optional<std::int64_t> maxWindowSeek{};
  std::vector<float> clipTimestamps{};
  float windowClipTime = 1.0f;
  std::optional<std::vector<std::int64_t>> promptTokens{};
  std::optional<std::vector<std::int64_t>> prefixTokens{};
  bool suppressBlank = false;
  std::vector<std::int64_t> supressTokens{};
  std::optional<float> compressionRatioThreshold = 2.4f;
  std::optional<float> logProbThreshold = -1.0f;
  std::optional<float> firstTokenLogProbThreshold = -1.5f;
  std::optional<float> noSpeechThreshold = 0.6f;
  std::int64_t concurrentWorkerCount = 16;
  std::optional<ChunkingStrategy> chunkingStrategy{};

  friend bool operator==(const DecodingOptions&, const DecodingOptions&) = default;
};

class DecodingOptionsCodingError : public platform::Error {
 public:
  using platform::Error::Error;
};

// The keyed form: each field under its own name, optional fields only when they hold a value.
std::string encodeDecodingOptions(const DecodingOptions& options);
// Throws DecodingOptionsCodingError on a missing required key, a value of the wrong kind, a task
// without exactly one case key or an unknown chunking strategy.
DecodingOptions decodeDecodingOptions(std::string_view json);

}  // namespace larkspur
