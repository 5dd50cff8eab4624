#include "engine/tts/kokoro/v3/kokoro_ane_version.h"

#include <array>

namespace corvane::KokoroAneVersions {

namespace {
constexpr std::array<KokoroAneVersion, 2> kAllCases{KokoroAneVersion::legacy, KokoroAneVersion::v3};
}  // namespace

std::span<const KokoroAneVersion> allCases() { return kAllCases; }

std::string_view rawValue(KokoroAneVersion version) {
  return version == KokoroAneVersion::v3 ? "v3" : "legacy";
}

std::optional<KokoroAneVersion> fromRawValue(std::string_view text) {
  for (const KokoroAneVersion version : kAllCases) {
    if (rawValue(version) == text) return version;
  }
  return std::nullopt;
}

}  // namespace corvane::KokoroAneVersions
