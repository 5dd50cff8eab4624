#include "app/ui/settings/hotkey_page_model.h"

#include <QSignalSpy>
#include <QVariantMap>

#include <gtest/gtest.h>

#include "app/settings/hot_key_json.h"
#include "app/settings/testing/temporary_settings.h"

namespace sayl {
namespace hotkey_page_model_test {

using Kind = Modifier::Kind;
using Side = Modifier::Side;

class HotkeyPageModelTest : public ::testing::Test {
 protected:
  HotkeyPageModelTest() { page_.setSettingsObject(&settings_.manager()); }

  QStringList segmentTexts() const {
    QStringList texts;
    for (const QVariant& option : page_.sideOptions()) {
      texts.append(option.toMap().value(QStringLiteral("text")).toString());
    }
    return texts;
  }

  testing::TemporarySettings settings_;
  HotkeyPageModel page_;
};

TEST_F(HotkeyPageModelTest, TheDefaultHotKeyOffersItsSides) {
  EXPECT_TRUE(page_.sidePickerShown());
  EXPECT_EQ(page_.sidePickerLabel(), QStringLiteral("Which Alt Key"));
  EXPECT_EQ(segmentTexts(), (QStringList{QStringLiteral("Left Alt"), QStringLiteral("Either"),
                                         QStringLiteral("Right Alt")}));
  EXPECT_EQ(page_.side(), QStringLiteral("right"));
  EXPECT_FALSE(page_.doubleTapOnlyShown());
}

TEST_F(HotkeyPageModelTest, WhichRowsAHotKeyBrings) {
  const struct {
    const char* name;
    HotKey hotkey;
    bool picker;
    bool doubleTapOnly;
  } cases[] = {
      {"one modifier", HotKey{std::nullopt, Modifiers{{Kind::control, Side::left}}}, true, false},
      {"two modifiers",
       HotKey{std::nullopt, Modifiers{{Kind::control, Side::left}, {Kind::shift, Side::left}}},
       false, false},
      {"fn alone", HotKey{std::nullopt, Modifiers{{Kind::fn, Side::either}}}, false, false},
      {"a key", HotKey{KeyboardKey::k, Modifiers{{Kind::command, Side::either}}}, false, true},
  };
  for (const auto& c : cases) {
    settings_.manager().setHotkey(c.hotkey);
    EXPECT_EQ(page_.sidePickerShown(), c.picker) << c.name;
    EXPECT_EQ(page_.doubleTapOnlyShown(), c.doubleTapOnly) << c.name;
  }
}

TEST_F(HotkeyPageModelTest, ChoosingASideStoresTheHotKeyAtOnce) {
  QSignalSpy redraws(&page_, &HotkeyPageModel::changed);
  page_.chooseSide(QStringLiteral("either"));
  const HotKey either{std::nullopt, Modifiers{{Kind::option, Side::either}}};
  EXPECT_EQ(settings_.manager().hotkey(), either);
  EXPECT_EQ(page_.side(), QStringLiteral("either"));
  EXPECT_EQ(redraws.count(), 1);
  page_.chooseSide(QStringLiteral("left"));
  EXPECT_EQ(settings_.manager().hotkey(),
            (HotKey{std::nullopt, Modifiers{{Kind::option, Side::left}}}));
  // A side that is not one changes nothing.
  page_.chooseSide(QStringLiteral("middle"));
  EXPECT_EQ(page_.side(), QStringLiteral("left"));
}

TEST_F(HotkeyPageModelTest, TheHoldTimeCaptionInTheUsersLocale) {
  const struct {
    double seconds;
    const char* locale;
    const char* caption;
  } cases[] = {
      {0.2, "en_US", "0.20s \u2014 presses shorter than this are ignored"},
      {0.1, "en_US", "0.10s \u2014 presses shorter than this are ignored"},
      {1.0, "en_US", "1.00s \u2014 presses shorter than this are ignored"},
      {0.35, "de_DE", "0,35s \u2014 presses shorter than this are ignored"},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(
        HotkeyPageModel::minimumKeyTimeCaption(c.seconds, QLocale(QString::fromLatin1(c.locale))),
        QString::fromUtf8(c.caption))
        << c.seconds << " " << c.locale;
  }
}

}  // namespace hotkey_page_model_test
}  // namespace sayl
