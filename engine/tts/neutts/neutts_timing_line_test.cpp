#include <gtest/gtest.h>

#include <string>

#include "engine/tts/neutts/neutts_manager.h"

namespace corvane {
namespace neutts_timing_line_test {
namespace {

struct TimingCase {
  std::size_t samples;
  int codes;
  double prefill;
  double decode;
  int steps;
  double codec;
  const char* line;
};

TEST(NeuTtsTimingLineTest, CutsMillisecondsAndSpreadsTheDecodeOverItsTokens) {
  const TimingCase cases[] = {
      {84480, 176, 0.0859, 3.7488, 176, 0.1409,
       "Synthesized 3.52s (176 codes): prefill 85ms, decode 21.3ms/token, codec 140ms"},
      {0, 0, 0.0, 0.5, 0, 0.0009,
       "Synthesized 0.00s (0 codes): prefill 0ms, decode 500.0ms/token, codec 0ms"},
      {24000, 50, 1.9999, 0.051, 51, 2.5,
       "Synthesized 1.00s (50 codes): prefill 1999ms, decode 1.0ms/token, codec 2500ms"},
  };
  for (const TimingCase& c : cases) {
    EXPECT_EQ(neuTtsTimingLine(c.samples, c.codes, c.prefill, c.decode, c.steps, c.codec), c.line);
  }
}

}  // namespace
}  // namespace neutts_timing_line_test
}  // namespace corvane
