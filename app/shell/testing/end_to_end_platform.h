#pragma once

#include <filesystem>
#include <string>

#include "app/shell/app_dependencies.h"

namespace sayl::testing {

class AppTestPlatform;

// The application's own platform for the end-to-end tests: this session's X server and input,
// the private sound server at `soundServer`, the model hub at `hubBaseURL`, the folders of
// `testPlatform`, the speech side the application ships and a real recorder. Only the microphone
// permission, the appearance and the updater stay `testPlatform`'s doubles.
AppPlatform makeEndToEndPlatform(AppTestPlatform& testPlatform, const std::string& soundServer,
                                 const std::string& hubBaseURL);

// The real Silero model where the speech engine looks for it in its models folder.
void placeSileroModel(const std::filesystem::path& modelsFolder);

}  // namespace sayl::testing
