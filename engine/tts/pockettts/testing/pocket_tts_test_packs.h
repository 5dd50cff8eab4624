#pragma once

#include <filesystem>
#include <functional>
#include <string>

namespace platform::net::testing {
class TestHub;
}

namespace corvane::testing {

inline constexpr const char* kPocketTtsRepo = "CorvaneLabs/pocket-tts-coreml";

// The folder the test-pack maker fills with the hub repository's layout: the compile
// definition POCKET_TTS_TEST_PACKS + "/CorvaneLabs/pocket-tts-coreml".
std::filesystem::path pocketTtsTestRepository(const std::filesystem::path& packsFolder);

// Serves every file of the made repository at revision "main" ("v2.1/english/...",
// "mimi_encoderv2.mlmodelc/...", ...), except the paths `leaveOut` returns true for.
void servePocketTtsTestRepository(
    platform::net::testing::TestHub& hub, const std::filesystem::path& packsFolder,
    const std::function<bool(const std::string& path)>& leaveOut = {});

}  // namespace corvane::testing
