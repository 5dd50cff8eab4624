#include "app/common/transcription_result.h"

#include <limits>

#include <gtest/gtest.h>

namespace sayl {
namespace {

const TranscriptionSegment hello{"Hello", 0.0, 0.6};
const TranscriptionSegment world{"world.", 0.6, 1.1};

TEST(TranscriptionResultTest, EqualWhenTextSegmentsAndLanguageAreEqual) {
  EXPECT_EQ((TranscriptionResult{"Hello world.", {hello, world}, "en"}),
            (TranscriptionResult{"Hello world.", {hello, world}, "en"}));
  EXPECT_NE((TranscriptionResult{"Hello world.", {hello, world}, "en"}),
            (TranscriptionResult{"Hello world.", {world, hello}, "en"}));
}

TEST(TranscriptionResultTest, OnlyOneCarryingALanguageMakesThemDiffer) {
  EXPECT_NE((TranscriptionResult{"Hello world.", {hello, world}, "en"}),
            (TranscriptionResult{"Hello world.", {hello, world}, std::nullopt}));
}

TEST(TranscriptionResultTest, ANanTimeNeverComparesEqual) {
  constexpr double nan = std::numeric_limits<double>::quiet_NaN();
  const TranscriptionSegment untimed{"Hello", nan, 0.6};
  EXPECT_NE(untimed, untimed);
  EXPECT_NE((TranscriptionSegment{"Hello", 0.0, nan}), (TranscriptionSegment{"Hello", 0.0, nan}));
  const TranscriptionResult result{"Hello", {untimed}, std::nullopt};
  EXPECT_NE(result, result);
}

}  // namespace
}  // namespace sayl
