#include "engine/asr/offline/cohere/testing/cohere_test_models.h"

namespace corvane::testing {

std::filesystem::path cohereTestModelsFolder() { return CORVANE_COHERE_TEST_MODELS; }

}  // namespace corvane::testing
