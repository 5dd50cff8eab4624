#include "engine/asr/streaming/testing/unified_test_models.h"

namespace corvane::testing {

std::filesystem::path unifiedTestModelFolder() {
  return std::filesystem::path(CORVANE_UNIFIED_TEST_MODELS) / "parakeet-unified-en-0.6b";
}

}  // namespace corvane::testing
