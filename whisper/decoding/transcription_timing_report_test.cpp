#include "whisper/decoding/transcription_timing_report.h"

#include <gtest/gtest.h>

#include <sstream>
#include <string>
#include <vector>

#include "whisper/core/logging.h"

namespace transcription_timing_report_test {
namespace {

using ferrowind::Logging;
using larkspur::TranscriptionSegment;
using larkspur::TranscriptionTimings;

std::vector<std::string> linesOf(const std::string& text) {
  std::vector<std::string> lines;
  std::istringstream stream(text);
  for (std::string line; std::getline(stream, line);) lines.push_back(line);
  return lines;
}

TranscriptionSegment segmentWithTokens(std::size_t count) {
  TranscriptionSegment segment;
  segment.tokens.assign(count, 1);
  return segment;
}

// A run whose decoding loop (1.5 s) is shorter than the whole pipeline (2 s).
TranscriptionTimings twoWindowRun() {
  TranscriptionTimings t;
  t.pipelineStart = 100;
  t.firstTokenTime = 100.25;
  t.inputAudioSeconds = 10;
  t.modelLoading = 3.25;
  t.prewarmLoadTime = 1;
  t.encoderLoadTime = 0.75;
  t.decoderLoadTime = 1.5;
  t.tokenizerLoadTime = 0.125;
  t.audioLoading = 0.5;
  t.audioProcessing = 0.1;
  t.logmels = 0.2;
  t.encoding = 0.4;
  t.prefill = 0.02;
  t.decodingInit = 0.01;
  t.decodingLoop = 1.5;
  t.decodingPredictions = 1.0;
  t.decodingFiltering = 0.1;
  t.decodingSampling = 0.2;
  t.decodingFallback = 0.3;
  t.decodingWindowing = 0.08;
  t.decodingKvCaching = 0.05;
  t.decodingWordTimestamps = 0.03;
  t.decodingNonPrediction = 0.5;
  t.totalAudioProcessingRuns = 2;
  t.totalLogmelRuns = 2;
  t.totalEncodingRuns = 2;
  t.totalDecodingLoops = 50;
  t.totalKVUpdateRuns = 50;
  t.totalTimestampAlignmentRuns = 2;
  t.totalDecodingFallbacks = 2;
  t.totalDecodingWindows = 2;
  t.fullPipeline = 2.0;
  return t;
}

// The expected lines were printed by Python's printf-style formatting from the same figures.
TEST(TimingReport, ShowsEveryStageAgainstTheWholeRunAndTheSummary) {
  const std::string report =
      larkspur::timingReport(twoWindowRun(), {segmentWithTokens(3), segmentWithTokens(4)});
  EXPECT_NE(report.back(), '\n');
  EXPECT_EQ(linesOf(report),
            (std::vector<std::string>{
                "---- Transcription Timings ----",
                "Audio Load:            500.00 ms /      1 runs (  500.00 ms/run) 25.00%",
                "Audio Processing:      100.00 ms /      2 runs (   50.00 ms/run)  5.00%",
                "Mels:                  200.00 ms /      2 runs (  100.00 ms/run) 10.00%",
                "Encoding:              400.00 ms /      2 runs (  200.00 ms/run) 20.00%",
                "Matrices Init:          10.00 ms /      1 runs (   10.00 ms/run)  0.50%",
                "Prefill:                20.00 ms /      1 runs (   20.00 ms/run)  1.00%",
                "Decoding:             1000.00 ms /     50 runs (   20.00 ms/run) 50.00%",
                "Non-inference:         500.00 ms /     50 runs (   10.00 ms/run) 25.00%",
                "- Logit Filtering:     100.00 ms /     50 runs (    2.00 ms/run)  5.00%",
                "- Sampling:            200.00 ms /     50 runs (    4.00 ms/run) 10.00%",
                "- Kv Caching:           50.00 ms /     50 runs (    1.00 ms/run)  2.50%",
                "- Word Timestamps:      30.00 ms /      2 runs (   15.00 ms/run)  1.50%",
                "- Windowing:            50.00 ms /      2 runs (   25.00 ms/run)  2.50%",
                "Fallbacks:             300.00 ms /      2 runs (  150.00 ms/run) 15.00%",
                "Decoding Full Loop:   1500.00 ms /     50 runs (   30.00 ms/run) 75.00%",
                "-------------------------------",
                "Model Load Time:               3.25 seconds",
                "- Prewarm:                     1.00 seconds",
                "- Encoder:                     0.75 seconds",
                "- Decoder:                     1.50 seconds",
                "- Tokenizer:                   0.12 seconds",
                "Inference Duration (Global):   2.00 seconds",
                "- Decoding Loop (Avg/window):  0.75 seconds",
                "- Audio Windows:               2.00",
                "Time to first token:           0.25 seconds",
                "Total Tokens:                  7",
                "Tokens per Second:             25.00 tok/s",
                "Real Time Factor:              0.200",
                "Speed Factor:                  5.000",
                "Fallbacks:                     2.0",
            }));
}

TEST(TimingReport, EdgeCasesDivideAsFloatingPointDoes) {
  // Fresh timings: both absolute times at the largest double, nothing run.
  const auto fresh = linesOf(larkspur::timingReport(TranscriptionTimings{}, {}));
  ASSERT_EQ(fresh.size(), 31u);
  EXPECT_EQ(fresh[1], "Audio Load:              0.00 ms /      1 runs (    0.00 ms/run)   nan%");
  EXPECT_EQ(fresh[2], "Audio Processing:        0.00 ms /      0 runs (    0.00 ms/run)   nan%");
  EXPECT_EQ(fresh[23], "- Decoding Loop (Avg/window):  nan seconds");
  EXPECT_EQ(fresh[25], "Time to first token:           0.00 seconds");
  EXPECT_EQ(fresh[26], "Total Tokens:                  0");
  EXPECT_EQ(fresh[28], "Real Time Factor:              0.000");
  EXPECT_EQ(fresh[29], "Speed Factor:                  inf");
  EXPECT_EQ(fresh[30], "Fallbacks:                     0.0");

  // A decoding loop longer than the pipeline is the whole the shares are taken against.
  const struct {
    double decodingLoop;
    const char* audioLoadLine;
  } cases[] = {
      {2.5, "Audio Load:            500.00 ms /      1 runs (  500.00 ms/run) 20.00%"},
      {1.5, "Audio Load:            500.00 ms /      1 runs (  500.00 ms/run) 25.00%"},
  };
  for (const auto& c : cases) {
    TranscriptionTimings timings = twoWindowRun();
    timings.decodingLoop = c.decodingLoop;
    EXPECT_EQ(linesOf(larkspur::timingReport(timings, {}))[1], c.audioLoadLine);
  }
}

TEST(TimingReport, TheResultLogsItAsOneInfoLine) {
  std::vector<std::string> lines;
  Logging::shared().setLoggingCallback([&](const std::string& line) { lines.push_back(line); });
  const larkspur::TranscriptionResult result("", {segmentWithTokens(2)}, "en", twoWindowRun());
  for (const Logging::LogLevel level : {Logging::LogLevel::error, Logging::LogLevel::info}) {
    Logging::shared().setLogLevel(level);
    result.logTimings();
  }
  Logging::shared().setLoggingCallback(nullptr);
  Logging::shared().setLogLevel(Logging::LogLevel::none);
  EXPECT_EQ(lines, std::vector<std::string>{
                       larkspur::timingReport(twoWindowRun(), {segmentWithTokens(2)})});
}

}  // namespace
}  // namespace transcription_timing_report_test
