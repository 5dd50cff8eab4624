#pragma once

#include <optional>
#include <span>
#include <string>
#include <string_view>

#include "engine/models/repo.h"

namespace corvane {

// The Kokoro model variants, one per language.
enum class KokoroAneVariant { english, mandarin, japanese, spanish, french };

namespace KokoroAneVariants {

// Every variant, in declaration order.
std::span<const KokoroAneVariant> allCases();

// The case name; fromRawValue takes exactly that name and nothing else.
std::string_view rawValue(KokoroAneVariant variant);
std::optional<KokoroAneVariant> fromRawValue(std::string_view text);

// English, Spanish and French share one repository folder; Mandarin and Japanese have their
// own, and front-end assets fetched apart (needsLanguageAssets).
Repo repo(KokoroAneVariant variant);
bool needsLanguageAssets(KokoroAneVariant variant);
std::string_view defaultVoice(KokoroAneVariant variant);
std::span<const std::string> availableVoices(KokoroAneVariant variant);

}  // namespace KokoroAneVariants

}  // namespace corvane
