#include "engine/tts/luxtts/luxtts_error.h"

#include <gtest/gtest.h>

namespace corvane {
namespace {

TEST(LuxTtsErrorTest, DescriptionsNameTheEngineAndCarryTheirPayload) {
  struct Case {
    LuxTtsError error;
    LuxTtsErrorKind kind;
    const char* text;
  };
  const Case cases[] = {
      {LuxTtsError::downloadFailed("offline"), LuxTtsErrorKind::downloadFailed,
       "LuxTTS model download failed: offline"},
      {LuxTtsError::corruptedModel("gpu/FmDecoder.mlmodelc", "bad"),
       LuxTtsErrorKind::corruptedModel, "LuxTTS model gpu/FmDecoder.mlmodelc failed to load: bad"},
      {LuxTtsError::degenerateDuration(2, 3), LuxTtsErrorKind::degenerateDuration,
       "LuxTTS duration estimate is degenerate: features length 2 < token count 3 yields < 1 "
       "frame per token, which would collapse every frame onto the pad slot (prompt too short or "
       "too many tokens)"},
      {LuxTtsError::inferenceFailed("continuation prompt resample", "no converter"),
       LuxTtsErrorKind::inferenceFailed,
       "LuxTTS inference failed at continuation prompt resample: no converter"},
      {LuxTtsError::inputTooLong("x"), LuxTtsErrorKind::inputTooLong,
       "LuxTTS input exceeds the fixed CoreML shape bucket: x"},
      {LuxTtsError::notInitialized(), LuxTtsErrorKind::notInitialized,
       "LuxTTS is not initialized. Call initialize() first."},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(c.error.kind(), c.kind);
    EXPECT_STREQ(c.error.what(), c.text);
  }
}

}  // namespace
}  // namespace corvane
