#include "engine/asr/streaming/unified_streaming_windower.h"

#include <gtest/gtest.h>

namespace corvane {
namespace {

using Window = UnifiedStreamingWindow;

TEST(UnifiedStreamingWindowerTest, PlansChunksWithTheirLookAheadAndTheFinalFlush) {
  struct Step {
    std::int64_t available;
    bool isFinal;
    std::optional<Window> expected;
  };
  struct Case {
    const char* name;
    std::int64_t consumed;
    std::vector<Step> steps;
  };
  const Case cases[] = {
      {"waits for the first chunk and its look-ahead",
       0,
       {{17919, false, std::nullopt}, {17920, false, Window{0, 17920, 0, 7, false}}}},
      {"the final flush takes the rest once", 17920, {{20000, true, Window{0, 20000, 0, 0, true}}}},
      {"a final flush without new audio decodes the last look-ahead",
       17920,
       {{17920, true, Window{0, 17920, 0, 0, true}}}},
      {"no audio at all gives no window", 0, {{0, true, std::nullopt}}},
      {"windows slide once the stream is longer than one window",
       116480,
       {{126000, false, Window{17920, 125440, 14, 7, false}},
        {125500, true, Window{19200, 125500, 15, 0, true}}}},
      {"regular windows come before the flush",
       0,
       {{30000, true, Window{0, 17920, 0, 7, false}},
        {30000, true, Window{0, 26880, 0, 7, false}},
        {30000, true, Window{0, 30000, 0, 0, true}}}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    UnifiedStreamingWindower windower;
    windower.consumedSamples = c.consumed;
    for (const Step& step : c.steps) {
      EXPECT_EQ(windower.nextWindow(step.available, step.isFinal), step.expected);
    }
  }
}

TEST(UnifiedStreamingWindowerTest, AFlushIsOverOnlyOnceItsDecoderMarksIt) {
  UnifiedStreamingWindower windower;
  windower.consumedSamples = 17920;
  const auto flush = windower.nextWindow(20000, true);
  ASSERT_TRUE(flush.has_value());
  // A flush that failed is planned again, over the same audio.
  EXPECT_EQ(windower.nextWindow(20000, true), flush);
  windower.finalFlushEmitted = true;
  EXPECT_EQ(windower.nextWindow(20000, true), std::nullopt);
  windower.reset();
  EXPECT_EQ(windower.nextWindow(17920, false), (Window{0, 17920, 0, 7, false}));
}

}  // namespace
}  // namespace corvane
