#pragma once

#include <optional>
#include <span>
#include <string>
#include <vector>

#include "engine/asr/vocabulary/ctc_models.h"
#include "engine/asr/vocabulary/custom_vocabulary.h"
#include "engine/foundation/app_logger.h"

namespace corvane {

// Finds where the terms of a custom vocabulary were spoken: runs the CTC models over 16 kHz audio
// and aligns every term's token ids against the per-frame log-probabilities.
class CtcKeywordSpotter {
 public:
  using LogProbRows = std::vector<std::vector<float>>;

  struct CtcLogProbResult {
    LogProbRows logProbs;
    double frameDuration = 0;
    int totalFrames = 0;
    int audioSamplesUsed = 0;
  };

  struct KeywordDetection {
    CustomVocabularyTerm term;
    float score = 0;
    int totalFrames = 0;
    int startFrame = 0;
    int endFrame = 0;
    double startTime = 0;
    double endTime = 0;
  };

  struct SpotKeywordsResult {
    std::vector<KeywordDetection> detections;
    LogProbRows logProbs;
    double frameDuration = 0;
    int totalFrames = 0;
  };

  struct WindowScore {
    int startFrame = 0;
    int endFrame = 0;
    float score = 0;

    bool operator==(const WindowScore&) const = default;
  };

  static constexpr int sampleRate = 16000;
  static constexpr int maxModelSamples = 240000;
  static constexpr int chunkOverlapSamples = 32000;

  CtcKeywordSpotter(CtcModels models, int blankId);

  int blankId() const { return blankId_; }
  const CtcModels& models() const { return models_; }
  // Diagnostics of the inference and the detection loop, at debug level; off when built.
  bool debugMode() const { return debugMode_; }
  void setDebugMode(bool on) { debugMode_ = on; }

  // Throws the inference's errors (ASRError processingFailed or the model's own).
  SpotKeywordsResult spotKeywordsWithLogProbs(std::span<const float> samples,
                                              const CustomVocabularyContext& customVocabulary,
                                              std::optional<float> minScore) const;
  SpotKeywordsResult spotKeywordsInLogProbs(const LogProbRows& logProbs,
                                            const CustomVocabularyContext& customVocabulary,
                                            std::optional<float> minScore,
                                            double frameDuration) const;
  // The best alignment of the ids inside frames [startFrame, endFrame); negative infinity when
  // the window cannot hold them.
  WindowScore scoreTermInWindow(const LogProbRows& logProbs, std::span<const int> tokenIds,
                                int startFrame, int endFrame) const;

  // One model window of at most maxModelSamples samples.
  CtcLogProbResult computeLogProbs(std::span<const float> samples) const;
  // Overlapping windows whose shared frames are averaged in the probability domain.
  CtcLogProbResult computeLogProbsChunked(std::span<const float> samples) const;

  static std::vector<float> logSoftmax(std::span<const float> row, float temperature);
  LogProbRows trimToValidFrames(LogProbRows rows, int validSamples) const;
  static LogProbRows applyLogSoftmax(LogProbRows rows, int blankIndex, float temperature,
                                     float blankBias);
  // The logarithm of the mean of two probability rows, as long as the shorter.
  static std::vector<float> averageInProbabilityDomain(std::span<const float> a,
                                                       std::span<const float> b);

 private:
  std::vector<KeywordDetection> detectTerms(const LogProbRows& logProbs,
                                            const CustomVocabularyContext& customVocabulary,
                                            std::optional<float> minScore, double frameDuration,
                                            int frameCount) const;
  void debugLine(const std::string& line) const;

  AppLogger logger_{"CtcKeywordSpotter"};
  CtcModels models_;
  int blankId_;
  bool debugMode_ = false;
  float temperature_ = 1.0f;
  float blankBias_ = 0.0f;
};

}  // namespace corvane
