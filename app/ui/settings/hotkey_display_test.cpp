#include "app/ui/settings/hotkey_display.h"

#include <gtest/gtest.h>

namespace sayl {
namespace hotkey_display_test {

using Kind = Modifier::Kind;
using Side = Modifier::Side;

TEST(HotkeyDisplay, SideLabelsAndKeyCaps) {
  const struct {
    const char* name;
    HotKey hotkey;
    const char* side;
    std::vector<std::string> caps;
  } cases[] = {
      {"the default", HotKey::defaultHotKey(), "Right", {"Alt"}},
      {"left Super alone",
       HotKey{std::nullopt, Modifiers{{Kind::command, Side::left}}},
       "Left",
       {"Super"}},
      {"either side", HotKey{std::nullopt, Modifiers{{Kind::shift, Side::either}}}, "", {"Shift"}},
      {"a key with one modifier",
       HotKey{KeyboardKey::k, Modifiers{{Kind::command, Side::left}}},
       "",
       {"Super", "K"}},
      {"both Shift keys",
       HotKey{std::nullopt, Modifiers{{Kind::shift, Side::left}, {Kind::shift, Side::right}}},
       "",
       {"Left Shift", "Right Shift"}},
      {"display order",
       HotKey{KeyboardKey::a,
              Modifiers{{Kind::control, Side::either}, {Kind::command, Side::either}}},
       "",
       {"Ctrl", "Super", "A"}},
      {"all four with a key",
       HotKey{KeyboardKey::k, Modifiers{{Kind::command, Side::either},
                                        {Kind::option, Side::either},
                                        {Kind::shift, Side::either},
                                        {Kind::control, Side::either},
                                        {Kind::fn, Side::either}}},
       "",
       {"Ctrl", "Alt", "Shift", "Super", "Fn", "K"}},
      {"fn alone", HotKey{std::nullopt, Modifiers{{Kind::fn, Side::either}}}, "", {"Fn"}},
      {"a bare key", HotKey{KeyboardKey::k, {}}, "", {"K"}},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(hotkeySideLabel(c.hotkey).value_or(""), c.side) << c.name;
    EXPECT_EQ(hotkeyKeycapSymbols(c.hotkey), c.caps) << c.name;
  }
}

}  // namespace hotkey_display_test
}  // namespace sayl
