#pragma once

#include <gtest/gtest.h>

#include <functional>
#include <string>

#include "engine/foundation/asr_error.h"

namespace corvane::testing {

// The text of the processing failure `action` throws, or "no error".
inline std::string failureText(const std::function<void()>& action) {
  try {
    action();
  } catch (const ASRError& error) {
    EXPECT_EQ(error.kind(), ASRErrorKind::processingFailed);
    return error.what();
  }
  return "no error";
}

}  // namespace corvane::testing
