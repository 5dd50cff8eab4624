#include "engine/asr/parakeet/testing/parakeet_test_models.h"

#include "engine/models/repo.h"

namespace corvane::testing {

std::filesystem::path parakeetTestModelsRoot() { return CORVANE_PARAKEET_TEST_MODELS; }

std::filesystem::path parakeetTestModelFolder(AsrModelVersion version) {
  return parakeetTestModelsRoot() / folderName(repo(version));
}

}  // namespace corvane::testing
