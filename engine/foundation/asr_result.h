#pragma once

#include <optional>
#include <string>
#include <vector>

namespace corvane {

// One decoded token; "▁" at the start of `token` marks a word start.
struct TokenTiming {
  std::string token;
  int tokenId = 0;
  double startTime = 0;
  double endTime = 0;
  float confidence = 0;

  bool operator==(const TokenTiming&) const = default;
};

struct WordTiming {
  std::string word;
  double startTime = 0;
  double endTime = 0;

  // Joins tokens into words: a token starting with "▁" or a space opens a word; "<blank>",
  // "<pad>" and empty tokens are skipped; words are trimmed of spaces and tabs.
  static std::vector<WordTiming> fromTokenTimings(const std::vector<TokenTiming>& tokens);

  bool operator==(const WordTiming&) const = default;
};

struct ASRPerformanceMetrics {
  double preprocessorTime = 0;
  double encoderTime = 0;
  double decoderTime = 0;
  double totalProcessingTime = 0;
  float rtfx = 0;
  float peakMemoryMB = 0;
  std::optional<float> gpuUtilization;

  // "Performance Metrics:\n- Preprocessor: 0.100s\n..." ending "- GPU Utilization: N/A".
  std::string summary() const;

  bool operator==(const ASRPerformanceMetrics&) const = default;
};

// The outcome of one transcription.
struct ASRResult {
  std::string text;
  float confidence = 0;
  double duration = 0;
  double processingTime = 0;
  std::optional<std::vector<TokenTiming>> tokenTimings;
  std::optional<ASRPerformanceMetrics> performanceMetrics;
  std::optional<std::vector<std::string>> ctcDetectedTerms;
  std::optional<std::vector<std::string>> ctcAppliedTerms;

  // Times faster than real time: duration / processingTime. 0 when either is not a positive
  // finite number, so a result never reports an infinite or undefined speed.
  float rtfx() const;

  // A copy with the text and the vocabulary terms replaced.
  ASRResult withText(std::string newText, std::optional<std::vector<std::string>> detectedTerms,
                     std::optional<std::vector<std::string>> appliedTerms) const;

  bool operator==(const ASRResult&) const = default;
};

// JSON forms with the field names as keys; optional fields are written only when set. Decoding
// throws platform::json::JsonError(invalidJson) when the text is not JSON or a required key is
// missing or has the wrong type.
std::string encodeJson(const ASRResult& result);
ASRResult decodeASRResult(std::string_view json);

}  // namespace corvane
