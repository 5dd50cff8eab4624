#include "engine/asr/offline/canary/testing/canary_test_models.h"

namespace corvane::testing {

std::filesystem::path canaryTestModelsFolder() { return CORVANE_CANARY_TEST_MODELS; }

}  // namespace corvane::testing
