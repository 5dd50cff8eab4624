#include "app/audio/running_tests.h"

#include <cstdlib>

namespace sayl {

bool isRunningTests() {
  static const bool runningTests = std::getenv("XCTestConfigurationFilePath") != nullptr;
  return runningTests;
}

}  // namespace sayl
