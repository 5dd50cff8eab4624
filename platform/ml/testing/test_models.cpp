#include "platform/ml/testing/test_models.h"

namespace platform::ml::testing {

std::filesystem::path testModelsFolder() { return SAYL_ML_TEST_MODELS; }

}  // namespace platform::ml::testing
