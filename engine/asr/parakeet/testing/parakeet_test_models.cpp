#include "engine/asr/parakeet/testing/parakeet_test_models.h"

#include "engine/models/repo.h"

namespace corvane::testing {

std::filesystem::path parakeetTestModelsRoot() { return CORVANE_PARAKEET_TEST_MODELS; }

std::filesystem::path parakeetTestModelFolder(AsrModelVersion version) {
  return parakeetTestModelsRoot() / folderName(repo(version));
}

std::filesystem::path parakeetProgramTestModelsRoot() {
  return CORVANE_PARAKEET_PROGRAM_TEST_MODELS;
}

std::filesystem::path parakeetProgramTestModelFolder(AsrModelVersion version) {
  return parakeetProgramTestModelsRoot() / folderName(repo(version));
}

}  // namespace corvane::testing
