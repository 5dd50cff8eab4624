#pragma once

#include <cstdint>
#include <optional>

namespace sayl {

// A colour in sRGB, components 0 to 1.
struct SrgbColor {
  double red = 0;
  double green = 0;
  double blue = 0;
  double alpha = 1;

  static SrgbColor fromRgb24(std::uint32_t rgb);
  friend bool operator==(const SrgbColor&, const SrgbColor&) = default;
};

// A colour token that follows the appearance: 24-bit RGB values (red in bits 16 to 23) for light
// and dark, and optionally for each with increased contrast.
struct PaletteColorDefinition {
  std::uint32_t light;
  std::uint32_t dark;
  std::optional<std::uint32_t> highContrastLight;
  std::optional<std::uint32_t> highContrastDark;
};

// The appearance a colour is resolved for: the named look it matches best, if any, and the
// desktop's increased-contrast wish.
enum class AppearanceName { light, dark, highContrastLight, highContrastDark };
struct Appearance {
  std::optional<AppearanceName> bestMatch;
  bool systemIncreasedContrast = false;
};

bool appearanceIsDark(const Appearance& appearance);
bool appearanceWantsIncreasedContrast(const Appearance& appearance);
SrgbColor dynamicPaletteColor(const Appearance& appearance,
                              const PaletteColorDefinition& definition);

// The colour tokens every window draws with.
namespace Palette {
inline constexpr std::uint32_t glowIndigo = 0x8C8CFF;
inline constexpr std::uint32_t glowPink = 0xE07BDA;
inline constexpr std::uint32_t glowCyan = 0x6FE3F5;
inline constexpr std::uint32_t glowViolet = 0xA78BFA;

inline const PaletteColorDefinition canvas{0xF5F4F9, 0x08080D, std::nullopt, std::nullopt};
inline const PaletteColorDefinition surface{0xFFFFFF, 0x12121B, std::nullopt, std::nullopt};
inline const PaletteColorDefinition ink{0x13121B, 0xEEEDF6, 0x000000, 0xFFFFFF};
inline const PaletteColorDefinition inkSecondary{0x5F5E72, 0x9897AD, 0x3A3948, 0xC9C8DA};
inline const PaletteColorDefinition inkTertiary{0x8E8DA0, 0x626177, 0x5F5E72, 0x9897AD};
inline const PaletteColorDefinition accent{0x5552E0, 0x9A9AFF, 0x3B38C4, 0xB8B8FF};
inline const PaletteColorDefinition alert{0xE5413D, 0xFF6A66, 0xC22E2A, 0xFF8B87};

// Borders and separators: translucent white on dark, black on light, stronger with contrast.
SrgbColor hairline(const Appearance& appearance);
}  // namespace Palette

}  // namespace sayl
