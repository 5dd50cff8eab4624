#pragma once

#include <optional>
#include <string>
#include <vector>

namespace sayl {

enum class WhisperDecodingTask { transcribe, translate };
enum class WhisperChunkingStrategy { none, vad };

// The Whisper engine's decoding settings, every field the application sets.
struct WhisperDecodingOptions {
  bool verbose = false;
  WhisperDecodingTask task = WhisperDecodingTask::transcribe;
  // None: the engine detects the language.
  std::optional<std::string> language;
  float temperature = 0.0f;
  float temperatureIncrementOnFallback = 0.2f;
  int temperatureFallbackCount = 5;
  int sampleLength = 224;
  int topK = 5;
  bool usePrefillPrompt = true;
  bool usePrefillCache = true;
  bool detectLanguage = false;
  bool skipSpecialTokens = false;
  bool withoutTimestamps = false;
  bool wordTimestamps = false;
  std::optional<float> maxInitialTimestamp;
  std::optional<int> maxWindowSeek;
  std::vector<float> clipTimestamps;
  float windowClipTime = 1.0f;
  std::optional<std::vector<int>> promptTokens;
  std::optional<std::vector<int>> prefixTokens;
  bool suppressBlank = false;
  std::vector<int> supressTokens;
  std::optional<float> compressionRatioThreshold;
  std::optional<float> logProbThreshold;
  std::optional<float> firstTokenLogProbThreshold;
  std::optional<float> noSpeechThreshold;
  int concurrentWorkerCount = 16;
  std::optional<WhisperChunkingStrategy> chunkingStrategy;

  friend bool operator==(const WhisperDecodingOptions&, const WhisperDecodingOptions&) = default;
};

// The options of every Whisper transcription of a recording: language detection, greedy decoding
// with two fallbacks, the engine's quality thresholds.
WhisperDecodingOptions whisperDecodingOptions();

// The load's warm-up: English, no detection, no fallback, at most 8 tokens.
WhisperDecodingOptions whisperWarmUpOptions();

}  // namespace sayl
