#include "engine/asr/nemotron/testing/multilingual_test_models.h"

namespace corvane::testing {

std::filesystem::path multilingualTestModelFolder(std::string_view variant) {
  return std::filesystem::path(CORVANE_NEMOTRON_MULTILINGUAL_TEST_MODELS) / variant;
}

}  // namespace corvane::testing
