#include "app/shell/status_area_icon.h"

#include <QColor>
#include <QIcon>

#include <gtest/gtest.h>

#include "app/shell/testing/icon_contrast.h"

namespace sayl {
namespace {

struct Panel {
  const char* name;
  QColor colour;
};

// We never learn the panel's colour, so the one icon must read on all of them, at every size a
// panel draws it: a tenth of its square, at least, stands out from the panel.
TEST(StatusAreaIcon, ReadsOnLightGreyAndDarkPanelsAtEverySize) {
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

}  // namespace
}  // namespace sayl
