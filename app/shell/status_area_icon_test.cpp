#include "app/shell/status_area_icon.h"

#include <QColor>
#include <QIcon>
#include <QString>
#include <QStringList>

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <ostream>
#include <string>

#include "app/shell/testing/icon_contrast.h"
#include "platform/testing/temporary_folder.h"

namespace sayl {
namespace {

struct Theme {
  const char* name;
  bool holdsOurIcon;
  const char* iconName;

  friend void PrintTo(const Theme& theme, std::ostream* os) { *os << theme.name; }
};

// The hicolor theme alone, searched instead of the machine's themes: its index, as the desktop's
// icon theme package installs it (a theme without one is none), and, where the case says so, our
// symbolic icon where our install puts it.
class StatusAreaIconTest : public ::testing::TestWithParam<Theme> {
 protected:
  void SetUp() override {
    const std::filesystem::path hicolor = folder_ / "hicolor";
    std::filesystem::create_directories(hicolor / "symbolic/apps");
    std::ofstream(hicolor / "index.theme")
        << "[Icon Theme]\nName=Hicolor\nDirectories=symbolic/apps\n\n"
           "[symbolic/apps]\nSize=16\nMinSize=8\nMaxSize=512\nContext=Applications\n"
           "Type=Scalable\n";
    if (GetParam().holdsOurIcon) {
      const std::filesystem::path icon(SAYL_SYMBOLIC_ICON);
      std::filesystem::copy_file(icon, hicolor / "symbolic/apps" / icon.filename());
    }
    QIcon::setThemeSearchPaths({QString::fromStdString(folder_.path().string())});
    QIcon::setThemeName(QStringLiteral("hicolor"));
  }

  void TearDown() override {
    QIcon::setThemeSearchPaths(searchPaths_);
    QIcon::setThemeName(themeName_);
  }

 private:
  platform::testing::TemporaryFolder folder_;
  const QStringList searchPaths_ = QIcon::themeSearchPaths();
  const QString themeName_ = QIcon::themeName();
};

// The name is what a status notifier item sends for the panel to look up in its theme.
TEST_P(StatusAreaIconTest, CarriesTheSymbolicIconsNameWhereTheThemeHoldsIt) {
  EXPECT_EQ(statusAreaIcon().name().toStdString(), GetParam().iconName);
}

struct Panel {
  const char* name;
  QColor colour;
};

// We never learn the panel's colour, so the pictures must read on all of them, at every size a
// panel draws them, named or not: a tenth of the square, at least, stands out from the panel.
TEST_P(StatusAreaIconTest, ReadsOnLightGreyAndDarkPanelsAtEverySize) {
  const Panel panels[] = {
      {"white", QColor(0xff, 0xff, 0xff)}, {"light", QColor(0xf6, 0xf5, 0xf4)},
      {"grey", QColor(0x8a, 0x8a, 0x8a)},  {"dark", QColor(0x1e, 0x1e, 0x1e)},
      {"black", QColor(0x00, 0x00, 0x00)},
  };
  const QIcon icon = statusAreaIcon();
  for (const Panel& panel : panels) {
    for (const int size : {16, 22, 24, 32}) {
      EXPECT_GE(::sayl::testing::pixelsStandingOut(icon, size, panel.colour), size * size / 10)
          << panel.name << " panel, " << size << " pixels";
    }
  }
}

INSTANTIATE_TEST_SUITE_P(Themes, StatusAreaIconTest,
                         ::testing::Values(Theme{"HoldingOurSymbolicIcon", true, "sayl-symbolic"},
                                           Theme{"WithoutIt", false, ""}),
                         [](const auto& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace sayl
