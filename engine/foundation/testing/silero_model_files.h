#pragma once

#include <filesystem>
#include <string>

namespace corvane::testing {

// The wrapped real Silero model folder the build makes, or none when it is missing; then
// `sileroModelMissingReason` tells why and how to get it.
std::filesystem::path sileroModelFolder();
bool sileroModelExists();
std::string sileroModelMissingReason();

}  // namespace corvane::testing
