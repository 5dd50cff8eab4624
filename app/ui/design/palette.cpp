#include "app/ui/design/palette.h"

namespace sayl {

SrgbColor SrgbColor::fromRgb24(std::uint32_t rgb) {
  return {.red = ((rgb >> 16) & 0xFF) / 255.0,
          .green = ((rgb >> 8) & 0xFF) / 255.0,
          .blue = (rgb & 0xFF) / 255.0,
          .alpha = 1};
}

bool appearanceIsDark(const Appearance& appearance) {
  return appearance.bestMatch == AppearanceName::dark ||
         appearance.bestMatch == AppearanceName::highContrastDark;
}

bool appearanceWantsIncreasedContrast(const Appearance& appearance) {
  return appearance.systemIncreasedContrast ||
         appearance.bestMatch == AppearanceName::highContrastLight ||
         appearance.bestMatch == AppearanceName::highContrastDark;
}

SrgbColor dynamicPaletteColor(const Appearance& appearance,
                              const PaletteColorDefinition& definition) {
  const bool dark = appearanceIsDark(appearance);
  std::uint32_t value = dark ? definition.dark : definition.light;
  if (appearanceWantsIncreasedContrast(appearance)) {
    value = dark ? definition.highContrastDark.value_or(definition.dark)
                 : definition.highContrastLight.value_or(definition.light);
  }
  return SrgbColor::fromRgb24(value);
}

SrgbColor Palette::hairline(const Appearance& appearance) {
  const bool contrast = appearanceWantsIncreasedContrast(appearance);
  if (appearanceIsDark(appearance)) return {1, 1, 1, contrast ? 0.32 : 0.08};
  return {0, 0, 0, contrast ? 0.36 : 0.07};
}

}  // namespace sayl
