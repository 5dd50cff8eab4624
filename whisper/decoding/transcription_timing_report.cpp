#include "whisper/decoding/transcription_timing_report.h"

#include <cmath>
#include <cstdint>
#include <string_view>

#include "platform/text/number_text.h"
#include "whisper/core/logging.h"

namespace larkspur {

namespace {

constexpr std::size_t kStageLabelWidth = 21;
constexpr std::size_t kSummaryLabelWidth = 31;

std::string padded(std::string_view label, std::size_t width) {
  std::string text(label);
  if (text.size() < width) text.append(width - text.size(), ' ');
  return text;
}

// printf's "%.Nf", with "nan" whatever the sign a division left on it.
std::string fixed(double value, int decimals) {
  return std::isnan(value) ? "nan" : platform::text::fixedPointText(value, decimals);
}

}  // namespace

std::string timingReport(const TranscriptionTimings& t,
                         const std::vector<TranscriptionSegment>& segments) {
  const double totalMs =
      1000 * (t.decodingLoop <= t.fullPipeline ? t.fullPipeline : t.decodingLoop);
  std::string report = "---- Transcription Timings ----";
  const auto stage = [&](std::string_view label, double seconds, double runs) {
    report += '\n' + padded(label, kStageLabelWidth) +
              ferrowind::Logging::formatTiming(seconds, runs, totalMs);
  };
  const auto summary = [&](std::string_view label, const std::string& value) {
    report += '\n' + padded(label, kSummaryLabelWidth) + value;
  };
  const auto seconds = [](double value) { return fixed(value, 2) + " seconds"; };

  stage("Audio Load:", t.audioLoading, 1);
  stage("Audio Processing:", t.audioProcessing, t.totalAudioProcessingRuns);
  stage("Mels:", t.logmels, t.totalLogmelRuns);
  stage("Encoding:", t.encoding, t.totalEncodingRuns);
  stage("Matrices Init:", t.decodingInit, 1);
  stage("Prefill:", t.prefill, 1);
  stage("Decoding:", t.decodingPredictions, t.totalDecodingLoops);
  stage("Non-inference:", t.decodingNonPrediction, t.totalDecodingLoops);
  stage("- Logit Filtering:", t.decodingFiltering, t.totalDecodingLoops);
  stage("- Sampling:", t.decodingSampling, t.totalDecodingLoops);
  stage("- Kv Caching:", t.decodingKvCaching, t.totalKVUpdateRuns);
  stage("- Word Timestamps:", t.decodingWordTimestamps, t.totalTimestampAlignmentRuns);
  stage("- Windowing:", t.decodingWindowing - t.decodingWordTimestamps, t.totalDecodingWindows);
  stage("Fallbacks:", t.decodingFallback, t.totalDecodingFallbacks);
  stage("Decoding Full Loop:", t.decodingLoop, t.totalDecodingLoops);
  report += '\n' + std::string(kSummaryLabelWidth, '-');

  std::int64_t tokens = 0;
  for (const TranscriptionSegment& segment : segments) {
    tokens += static_cast<std::int64_t>(segment.tokens.size());
  }
  const double realTimeFactor = t.fullPipeline / t.inputAudioSeconds;
  summary("Model Load Time:", seconds(t.modelLoading));
  summary("- Prewarm:", seconds(t.prewarmLoadTime));
  summary("- Encoder:", seconds(t.encoderLoadTime));
  summary("- Decoder:", seconds(t.decoderLoadTime));
  summary("- Tokenizer:", seconds(t.tokenizerLoadTime));
  summary("Inference Duration (Global):", seconds(t.fullPipeline));
  summary("- Decoding Loop (Avg/window):", seconds(t.decodingLoop / t.totalAudioProcessingRuns));
  summary("- Audio Windows:", fixed(t.totalAudioProcessingRuns, 2));
  summary("Time to first token:", seconds(t.firstTokenTime - t.pipelineStart));
  summary("Total Tokens:", platform::text::integerText(tokens));
  summary("Tokens per Second:", fixed(t.totalDecodingLoops / t.fullPipeline, 2) + " tok/s");
  summary("Real Time Factor:", fixed(realTimeFactor, 3));
  summary("Speed Factor:", fixed(1 / realTimeFactor, 3));
  summary("Fallbacks:", platform::text::roundTripText(t.totalDecodingFallbacks));
  return report;
}

void TranscriptionResult::logTimings() const {
  if (!ferrowind::Logging::isEnabled(ferrowind::Logging::LogLevel::info)) return;
  ferrowind::Logging::info(timingReport(timings(), segments()));
}

}  // namespace larkspur
