#include "engine/foundation/asr_result.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

#include "platform/json/json.h"
#include "platform/testing/decimal_comma_locale.h"

namespace corvane {
namespace {

const std::string kMarker = "\u2581";

TokenTiming token(std::string text, double start, double end) {
  return TokenTiming{std::move(text), 1, start, end, 0.9f};
}

TEST(WordTimingTest, JoinsTokensIntoWords) {
  struct Case {
    const char* name;
    std::vector<TokenTiming> tokens;
    std::vector<WordTiming> words;
  };
  const std::vector<Case> cases{
      {"markers open words",
       {token(kMarker + "Hel", 0.0, 0.1), token("lo", 0.1, 0.2),
        token(kMarker + "world", 0.3, 0.5)},
       {{"Hello", 0.0, 0.2}, {"world", 0.3, 0.5}}},
      {"a first unmarked token starts a word",
       {token("Hi", 0.0, 0.1), token(kMarker + "there", 0.2, 0.3)},
       {{"Hi", 0.0, 0.1}, {"there", 0.2, 0.3}}},
      {"blank and pad are skipped",
       {token(kMarker + "a", 0.0, 0.1), token("<blank>", 0.1, 0.2), token("<pad>", 0.2, 0.3),
        token("b", 0.3, 0.4)},
       {{"ab", 0.0, 0.4}}},
      {"unk is ordinary text",
       {token(kMarker + "x", 0.0, 0.1), token("<unk>", 0.1, 0.2)},
       {{"x<unk>", 0.0, 0.2}}},
      {"a leading space works like the marker",
       {token(" one", 0.0, 0.1), token(" two", 0.2, 0.3)},
       {{"one", 0.0, 0.1}, {"two", 0.2, 0.3}}},
      {"a bare marker is replaced by the next piece",
       {token(kMarker, 0.0, 0.1), token("go", 0.2, 0.3)},
       {{"go", 0.2, 0.3}}},
      {"only bare markers give nothing", {token(kMarker, 0, 0.1), token(kMarker, 0.1, 0.2)}, {}},
      {"no tokens", {}, {}},
      {"words are trimmed of spaces and tabs",
       {token(kMarker + " \tpad\t", 0.0, 0.1)},
       {{"pad", 0.0, 0.1}}},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(WordTiming::fromTokenTimings(c.tokens), c.words) << c.name;
  }
}

TEST(ASRResultTest, RtfxIsDurationOverProcessingTime) {
  ASRResult result;
  result.duration = 10;
  result.processingTime = 0.5;
  EXPECT_FLOAT_EQ(result.rtfx(), 20.0f);
}

TEST(ASRResultTest, RtfxNeverDividesByZero) {
  const double nan = std::numeric_limits<double>::quiet_NaN();
  const std::vector<std::pair<double, double>> cases{{10, 0}, {0, 0}, {10, -1}, {nan, 1}, {1, nan}};
  for (const auto& [duration, processing] : cases) {
    ASRResult result;
    result.duration = duration;
    result.processingTime = processing;
    EXPECT_EQ(result.rtfx(), 0.0f) << duration << " / " << processing;
  }
}

TEST(ASRResultTest, WithTextReplacesTextAndTermsOnly) {
  ASRResult result{"old",
                   0.8f,
                   2.0,
                   0.1,
                   std::vector<TokenTiming>{token("a", 0, 1)},
                   ASRPerformanceMetrics{},
                   std::vector<std::string>{"x"},
                   std::nullopt};
  const ASRResult copy = result.withText("new", std::nullopt, std::vector<std::string>{"y"});
  EXPECT_EQ(copy.text, "new");
  EXPECT_EQ(copy.ctcDetectedTerms, std::nullopt);
  EXPECT_EQ(copy.ctcAppliedTerms, std::vector<std::string>{"y"});
  EXPECT_EQ(copy.confidence, result.confidence);
  EXPECT_EQ(copy.duration, result.duration);
  EXPECT_EQ(copy.processingTime, result.processingTime);
  EXPECT_EQ(copy.tokenTimings, result.tokenTimings);
  EXPECT_EQ(copy.performanceMetrics, result.performanceMetrics);
}

void expectSummaryText() {
  ASRPerformanceMetrics metrics{0.1234, 1.5, 0.25, 2.0, 42.04f, 512.25f, std::nullopt};
  const std::string expected =
      "Performance Metrics:\n- Preprocessor: 0.123s\n- Encoder: 1.500s\n- Decoder: 0.250s\n"
      "- Total: 2.000s\n- RTFx: 42.0x real-time\n- Peak Memory: 512.2 MB\n"
      "- GPU Utilization: N/A";
  EXPECT_EQ(metrics.summary(), expected);
  metrics.gpuUtilization = 37.55f;
  EXPECT_TRUE(metrics.summary().ends_with("- GPU Utilization: 37.5%") ||
              metrics.summary().ends_with("- GPU Utilization: 37.6%"))
      << metrics.summary();
}

TEST(ASRPerformanceMetricsTest, Summary) { expectSummaryText(); }

TEST(ASRPerformanceMetricsTest, SummaryKeepsThePointUnderADecimalCommaLocale) {
  const platform::testing::DecimalCommaLocale locale;
  if (!locale.active()) GTEST_SKIP() << locale.whyInactive();
  expectSummaryText();
}

TEST(ASRResultCodingTest, RoundTripsEveryField) {
  const ASRResult result{"hello world",
                         0.75f,
                         3.5,
                         0.25,
                         std::vector<TokenTiming>{{kMarker + "hello", 7, 0.0, 0.5, 0.5f}},
                         ASRPerformanceMetrics{0.5, 1, 2, 3.5, 14, 100, 12.5f},
                         std::vector<std::string>{"Corvane"},
                         std::vector<std::string>{}};
  EXPECT_EQ(decodeASRResult(encodeJson(result)), result);
}

TEST(ASRResultCodingTest, OptionalFieldsAreWrittenOnlyWhenSet) {
  ASRResult result;
  result.text = "x";
  const std::string json = encodeJson(result);
  EXPECT_EQ(json.find("tokenTimings"), std::string::npos);
  EXPECT_EQ(json.find("performanceMetrics"), std::string::npos);
  EXPECT_EQ(json.find("ctc"), std::string::npos);
  EXPECT_EQ(decodeASRResult(json), result);
}

TEST(ASRResultCodingTest, MissingOrMistypedRequiredKeysFail) {
  const std::vector<std::string> invalid{
      R"({"confidence":1,"duration":1,"processingTime":1})",
      R"({"text":"x","confidence":"high","duration":1,"processingTime":1})",
      R"({"text":"x","confidence":1,"duration":1,"processingTime":1,"tokenTimings":[{"token":"a"}]})",
      R"({"text":"x","confidence":1,"duration":1,"processingTime":1,"ctcAppliedTerms":[1]})",
      R"([1,2])",
      "not json",
  };
  for (const std::string& json : invalid) {
    EXPECT_THROW(decodeASRResult(json), platform::json::JsonError) << json;
  }
}

}  // namespace
}  // namespace corvane
