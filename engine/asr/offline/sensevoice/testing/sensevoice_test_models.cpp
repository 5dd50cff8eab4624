#include "engine/asr/offline/sensevoice/testing/sensevoice_test_models.h"

namespace corvane::testing {

std::filesystem::path senseVoiceTestModelsFolder() { return CORVANE_SENSEVOICE_TEST_MODELS; }

}  // namespace corvane::testing
