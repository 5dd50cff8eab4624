#pragma once

#include <cstdint>
#include <functional>

namespace corvane {

// Where a synthesis without a seed gets one; tests inject a fixed source.
using PocketTtsSeedSource = std::function<std::uint64_t()>;

// 64 bits from the system's random source. Throws PocketTTSError processingFailed when it
// cannot be read.
std::uint64_t pocketTtsSystemSeed();

}  // namespace corvane
