#include "engine/asr/offline/forms/testing/forms_test_models.h"

namespace corvane::testing {

std::filesystem::path formsTestModelsFolder() { return CORVANE_FORMS_TEST_MODELS; }

}  // namespace corvane::testing
