#pragma once

#include <QCoro/QCoroTask>

#include <cstdint>
#include <filesystem>
#include <optional>
#include <span>
#include <stdexcept>
#include <utility>
#include <vector>

#include "app/transcription/speech_detector.h"

namespace sayl::testing {

// A detector whose speech probability for a stream step is the step's last sample, so a chunk
// filled with p scores p; a negative last sample makes the step fail. Each stream step's output
// state counts the samples scored from the state it was given, so tests can follow a stream.
// Files are not read: `process` answers with `fileProbabilities`, or fails without them.
// `scoreStep` scores the same way; its output state counts the steps scored before it (in
// `context[0]`), and it records each step's sample count and the count it was given.
class FakeSpeechDetector final : public SpeechDetector {
 public:
  struct Step {
    float lastSample = 0;
    std::int64_t processedBefore = 0;
  };

  std::optional<std::vector<float>> fileProbabilities;
  bool failWarmUp = false;

  struct ScoredStep {
    std::size_t samples = 0;
    float stepsBefore = 0;
  };

  const std::vector<Step>& steps() const { return steps_; }
  // Written on the scoring thread; read once the scores were taken.
  const std::vector<ScoredStep>& scoredSteps() const { return scoredSteps_; }
  const std::vector<std::filesystem::path>& files() const { return files_; }
  int warmUps() const { return warmUps_; }

  QCoro::Task<std::vector<corvane::VadResult>> processSamples(std::vector<float> samples) override {
    ++warmUps_;
    if (failWarmUp) throw std::runtime_error("warm-up failed");
    co_return std::vector<corvane::VadResult>((samples.size() + 4095) / 4096);
  }

  QCoro::Task<std::vector<corvane::VadResult>> process(std::filesystem::path audioFile) override {
    files_.push_back(audioFile);
    if (!fileProbabilities) throw std::runtime_error("unreadable recording");
    std::vector<corvane::VadResult> results;
    for (const float probability : *fileProbabilities) {
      corvane::VadResult result;
      result.probability = probability;
      results.push_back(result);
    }
    co_return results;
  }

  QCoro::Task<corvane::VadStreamResult> processStreamingChunk(
      std::vector<float> chunk, corvane::VadStreamState state) override {
    const float last = chunk.empty() ? 0.0f : chunk.back();
    steps_.push_back(Step{last, state.processedSamples});
    if (last < 0) throw std::runtime_error("step failed");
    corvane::VadStreamResult result;
    result.state = std::move(state);
    result.state.processedSamples += static_cast<std::int64_t>(chunk.size());
    result.probability = last;
    co_return result;
  }

  corvane::VadResult scoreStep(std::span<const float> samples,
                               const corvane::VadState& state) override {
    scoredSteps_.push_back(ScoredStep{samples.size(), state.context[0]});
    const float last = samples.empty() ? 0.0f : samples.back();
    if (last < 0) throw std::runtime_error("step failed");
    corvane::VadResult result;
    result.probability = last;
    result.outputState = state;
    result.outputState.context[0] += 1;
    return result;
  }

 private:
  std::vector<Step> steps_;
  std::vector<ScoredStep> scoredSteps_;
  std::vector<std::filesystem::path> files_;
  int warmUps_ = 0;
};

}  // namespace sayl::testing
