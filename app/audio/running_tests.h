#pragma once

namespace sayl {

// True when the process runs under a test harness (the environment holds
// XCTestConfigurationFilePath, whatever its value); read once, on first use.
bool isRunningTests();

}  // namespace sayl
