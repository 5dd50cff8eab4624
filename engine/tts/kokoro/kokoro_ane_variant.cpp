#include "engine/tts/kokoro/kokoro_ane_variant.h"

#include <array>

#include "engine/tts/kokoro/kokoro_ane_constants.h"

namespace corvane::KokoroAneVariants {

namespace {

constexpr std::array<KokoroAneVariant, 5> kokoroVariantCases{
    KokoroAneVariant::english, KokoroAneVariant::mandarin, KokoroAneVariant::japanese,
    KokoroAneVariant::spanish, KokoroAneVariant::french};

constexpr std::array<std::string_view, 5> kokoroVariantNames{"english", "mandarin", "japanese",
                                                             "spanish", "french"};

}  // namespace

std::span<const KokoroAneVariant> allCases() { return kokoroVariantCases; }

std::string_view rawValue(KokoroAneVariant variant) {
  return kokoroVariantNames[static_cast<std::size_t>(variant)];
}

std::optional<KokoroAneVariant> fromRawValue(std::string_view text) {
  for (const KokoroAneVariant variant : kokoroVariantCases) {
    if (rawValue(variant) == text) return variant;
  }
  return std::nullopt;
}

Repo repo(KokoroAneVariant variant) {
  switch (variant) {
    case KokoroAneVariant::mandarin:
      return Repo::kokoroAneZh;
    case KokoroAneVariant::japanese:
      return Repo::kokoroAneJa;
    case KokoroAneVariant::english:
    case KokoroAneVariant::spanish:
    case KokoroAneVariant::french:
      break;
  }
  return Repo::kokoroAne;
}

bool needsLanguageAssets(KokoroAneVariant variant) {
  return variant == KokoroAneVariant::mandarin || variant == KokoroAneVariant::japanese;
}

std::string_view defaultVoice(KokoroAneVariant variant) {
  switch (variant) {
    case KokoroAneVariant::mandarin:
      return KokoroAneConstants::mandarinDefaultVoice;
    case KokoroAneVariant::japanese:
      return KokoroAneConstants::japaneseDefaultVoice;
    case KokoroAneVariant::spanish:
      return KokoroAneConstants::spanishDefaultVoice;
    case KokoroAneVariant::french:
      return KokoroAneConstants::frenchDefaultVoice;
    case KokoroAneVariant::english:
      break;
  }
  return KokoroAneConstants::englishDefaultVoice;
}

std::span<const std::string> availableVoices(KokoroAneVariant variant) {
  switch (variant) {
    case KokoroAneVariant::mandarin:
      return KokoroAneConstants::mandarinVoices();
    case KokoroAneVariant::japanese:
      return KokoroAneConstants::japaneseVoices();
    case KokoroAneVariant::spanish:
      return KokoroAneConstants::spanishVoices();
    case KokoroAneVariant::french:
      return KokoroAneConstants::frenchVoices();
    case KokoroAneVariant::english:
      break;
  }
  return KokoroAneConstants::englishVoices();
}

}  // namespace corvane::KokoroAneVariants
