#include "app/ui/design/palette.h"

#include <gtest/gtest.h>

#include <QGuiApplication>
#include <QPalette>

#include "app/ui/design/palette_tokens.h"

namespace sayl {
namespace palette_test {

struct TokenCase {
  const char* name;
  Appearance appearance;
  const PaletteColorDefinition* definition;
  std::uint32_t expected;
};

TEST(Palette, ResolvesEachTokenForItsAppearance) {
  const Appearance light{AppearanceName::light, false};
  const Appearance dark{AppearanceName::dark, false};
  const Appearance lightContrast{AppearanceName::light, true};
  const Appearance darkContrast{AppearanceName::dark, true};
  const Appearance highContrastDarkName{AppearanceName::highContrastDark, false};
  const Appearance unmatched{std::nullopt, false};
  const Appearance unmatchedContrast{std::nullopt, true};
  const TokenCase cases[] = {
      {"ink light", light, &Palette::ink, 0x13121B},
      {"ink dark", dark, &Palette::ink, 0xEEEDF6},
      {"ink light contrast", lightContrast, &Palette::ink, 0x000000},
      {"ink dark contrast", darkContrast, &Palette::ink, 0xFFFFFF},
      {"canvas has no contrast value", lightContrast, &Palette::canvas, 0xF5F4F9},
      {"surface dark contrast falls back", darkContrast, &Palette::surface, 0x12121B},
      {"a high-contrast name counts without the flag", highContrastDarkName, &Palette::accent,
       0xB8B8FF},
      {"no best match is light", unmatched, &Palette::alert, 0xE5413D},
      {"no best match honours the flag", unmatchedContrast, &Palette::alert, 0xC22E2A},
      {"secondary ink dark", dark, &Palette::inkSecondary, 0x9897AD},
      {"tertiary ink light contrast", lightContrast, &Palette::inkTertiary, 0x5F5E72},
  };
  for (const TokenCase& c : cases) {
    EXPECT_EQ(dynamicPaletteColor(c.appearance, *c.definition), SrgbColor::fromRgb24(c.expected))
        << c.name;
  }
}

TEST(Palette, HairlineIsTranslucentAndStrongerWithContrast) {
  EXPECT_EQ(Palette::hairline({AppearanceName::dark, true}), (SrgbColor{1, 1, 1, 0.32}));
  EXPECT_EQ(Palette::hairline({AppearanceName::dark, false}), (SrgbColor{1, 1, 1, 0.08}));
  EXPECT_EQ(Palette::hairline({AppearanceName::light, false}), (SrgbColor{0, 0, 0, 0.07}));
  EXPECT_EQ(Palette::hairline({AppearanceName::highContrastLight, false}),
            (SrgbColor{0, 0, 0, 0.36}));
}

TEST(PaletteTokens, FollowTheApplicationPalette) {
  const QPalette before = QGuiApplication::palette();
  PaletteTokens tokens(nullptr);
  int changes = 0;
  QObject::connect(&tokens, &PaletteTokens::appearanceChanged, [&changes] { ++changes; });

  QGuiApplication::setPalette(QPalette(QColor(0x20, 0x20, 0x20)));
  QCoreApplication::processEvents();
  EXPECT_TRUE(tokens.dark());
  EXPECT_EQ(tokens.ink(), QColor(0xEE, 0xED, 0xF6));
  QGuiApplication::setPalette(QPalette(QColor(0xEF, 0xEF, 0xEF)));
  QCoreApplication::processEvents();
  EXPECT_FALSE(tokens.dark());
  EXPECT_EQ(tokens.ink(), QColor(0x13, 0x12, 0x1B));
  EXPECT_GE(changes, 2);
  QGuiApplication::setPalette(before);
}

}  // namespace palette_test
}  // namespace sayl
