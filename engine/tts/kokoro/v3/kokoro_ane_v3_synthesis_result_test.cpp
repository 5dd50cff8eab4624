#include <gtest/gtest.h>

#include <cstdint>
#include <map>
#include <string>
#include <vector>

#include "engine/tts/kokoro/v3/kokoro_ane_v3_synthesis_result.h"

namespace corvane {
namespace kokoro_ane_v3_synthesis_result_test {

TEST(KokoroAneV3Results, StageTimesGatherIntoTheTimingsByModelKey) {
  const auto timings = [](double albert, double postAlbert, double prosody, double noise,
                          double vocoder, double tail, double nativeSource, double decoder,
                          double generator) {
    KokoroAneStageTimings expected;
    expected.albert = albert;
    expected.postAlbert = postAlbert;
    expected.prosody = prosody;
    expected.noise = noise;
    expected.vocoder = vocoder;
    expected.tail = tail;
    expected.nativeSource = nativeSource;
    expected.decoder = decoder;
    expected.generator = generator;
    return expected;
  };
  const struct {
    std::map<std::string, double> stageTimes;
    KokoroAneStageTimings expected;
  } cases[] = {
      // Buckets add up into their stage.
      {{{"Albert", 1},
        {"Albert_64", 5},
        {"Decoder_120", 7},
        {"Decoder_200", 3},
        {"SourceGenerator", 2}},
       timings(6, 0, 0, 0, 0, 0, 0, 10, 2)},
      // A fast run.
      {{{"Albert_32", 1.5},
        {"PostAlbert", 2},
        {"Alignment", 0},
        {"Prosody", 3},
        {"NativeSource", 0.25},
        {"Decoder_120", 4},
        {"SourceGenerator", 5},
        {"Tail", 6}},
       timings(1.5, 2, 3, 0, 0, 6, 0.25, 4, 5)},
      // The fallback, and keys that only look like a stage's.
      {{{"Albert", 1},
        {"Noise", 2},
        {"Vocoder", 3},
        {"Tail", 4},
        {"AlbertX", 50},
        {"Decoder", 60},
        {"decoder_120", 70}},
       timings(1, 0, 0, 2, 3, 4, 0, 0, 0)},
      {{}, {}},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(KokoroAneV3Results::timings(c.stageTimes), c.expected)
        << c.stageTimes.size() << " keys";
  }
}

TEST(KokoroAneV3Results, ARunBecomesAResultWithoutText) {
  KokoroAneV3Output output;
  output.samples = std::vector<float>(1200, 0.5F);
  output.acousticFrames = 2;
  output.predictedDurations = {1, 1};
  output.stageTimes = {{"Albert_32", 2}, {"Decoder_120", 3}};
  output.usedFastVocoder = true;
  const std::vector<std::int32_t> ids{0, 5};
  const KokoroAneSynthesisResult result = KokoroAneV3Results::result(output, ids);
  EXPECT_EQ(result.samples, output.samples);
  EXPECT_EQ(result.sampleRate, 24000);
  EXPECT_EQ(result.encoderTokens, 2);
  EXPECT_EQ(result.acousticFrames, 2);
  EXPECT_EQ(result.inputIds, ids);
  EXPECT_EQ(result.predictedDurations, output.predictedDurations);
  EXPECT_FALSE(result.normalizedText);
  EXPECT_EQ(result.phonemes, "");
  EXPECT_EQ(result.timings.albert, 2);
  EXPECT_EQ(result.timings.decoder, 3);
  EXPECT_TRUE(result.usedFastVocoder);
}

}  // namespace kokoro_ane_v3_synthesis_result_test
}  // namespace corvane
