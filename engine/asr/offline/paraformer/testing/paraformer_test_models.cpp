#include "engine/asr/offline/paraformer/testing/paraformer_test_models.h"

namespace corvane::testing {

std::filesystem::path paraformerTestModelsFolder() { return CORVANE_PARAFORMER_TEST_MODELS; }

}  // namespace corvane::testing
