#include "whisper/decoding/testing/whisper_test_models.h"

namespace larkspur::testing {

std::filesystem::path whisperTestModelsFolder() { return LARKSPUR_WHISPER_TEST_MODELS; }

}  // namespace larkspur::testing
