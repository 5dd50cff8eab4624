#include "engine/asr/nemotron/testing/nemotron_test_models.h"

namespace corvane::testing {

std::filesystem::path nemotronTestModelFolder() {
  return std::filesystem::path(CORVANE_NEMOTRON_TEST_MODELS) / "fused";
}

}  // namespace corvane::testing
