#pragma once

#include <optional>
#include <span>
#include <string_view>

namespace corvane {

// The Kokoro model generations: the seven stage models, or the bucketed v3 package with its
// native source.
enum class KokoroAneVersion { legacy, v3 };

namespace KokoroAneVersions {

// legacy, then v3.
std::span<const KokoroAneVersion> allCases();
// "legacy" or "v3"; fromRawValue takes exactly those.
std::string_view rawValue(KokoroAneVersion version);
std::optional<KokoroAneVersion> fromRawValue(std::string_view text);

}  // namespace KokoroAneVersions

}  // namespace corvane
