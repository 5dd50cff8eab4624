#include "engine/asr/vocabulary/testing/ctc_test_models.h"

namespace corvane::testing {

std::filesystem::path ctcTestModelsRoot() { return CORVANE_CTC_TEST_MODELS; }

}  // namespace corvane::testing
