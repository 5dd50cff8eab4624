#include "engine/foundation/asr_constants.h"

#include <gtest/gtest.h>

namespace corvane {
namespace {

TEST(ASRConstantsTest, EncoderFramesAndMinimumSamples) {
  const std::vector<std::pair<int, int>> frames{{0, 0}, {1, 1}, {1280, 1}, {1281, 2}, {16000, 13}};
  for (const auto& [samples, count] : frames) {
    EXPECT_EQ(ASRConstants::encoderFrameCount(samples), count) << samples;
  }
  EXPECT_EQ(ASRConstants::minimumSamples(16000), 4800);
  EXPECT_EQ(ASRConstants::samplesPerEncoderFrame,
            ASRConstants::melHopLength * ASRConstants::encoderSubsampling);
}

TEST(ASRConstantsTest, SentenceEndTokenIdsStripOnePrefix) {
  const std::map<int, std::string> vocabulary{
      {1, "\u2581."},    {2, "?"},  {3, " !"}, {4, "\u2581\u2581."},
      {5, "\u2581word"}, {6, "。"}, {7, "  ?"}};
  EXPECT_EQ(ASRConstants::sentenceEndTokenIds(vocabulary), (std::set<int>{1, 2, 3, 6}));
}

}  // namespace
}  // namespace corvane
