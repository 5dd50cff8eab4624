#pragma once

#include <filesystem>
#include <string_view>

namespace corvane::testing {

// A tiny multilingual model folder that tools/engine/nemotron makes at build time: "full",
// "half" (float16 projection) or "stateful". Its models hear tone bursts: after a fresh stream
// the prompt's language tag, then a pair of words at every onset. Read-only: copy it before
// changing it.
std::filesystem::path multilingualTestModelFolder(std::string_view variant = "full");

}  // namespace corvane::testing
