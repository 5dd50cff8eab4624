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
      {"the default", HotKey::defaultHotKey(), "Right", {"\u2325"}},
      {"left Super alone",
       HotKey{std::nullopt, Modifiers{{Kind::command, Side::left}}},
       "Left",
       {"\u2318"}},
      {"either side", HotKey{std::nullopt, Modifiers{{Kind::shift, Side::either}}}, "", {"\u21E7"}},
      {"a key with one modifier",
       HotKey{KeyboardKey::k, Modifiers{{Kind::command, Side::left}}},
       "",
       {"\u2318", "K"}},
      {"both Shift keys",
       HotKey{std::nullopt, Modifiers{{Kind::shift, Side::left}, {Kind::shift, Side::right}}},
       "",
       {"\u21E7", "\u21E7"}},
      {"display order",
       HotKey{KeyboardKey::a,
              Modifiers{{Kind::control, Side::either}, {Kind::command, Side::either}}},
       "",
       {"\u2318", "\u2303", "A"}},
      {"all four with a key",
       HotKey{KeyboardKey::k, Modifiers{{Kind::command, Side::either},
                                        {Kind::option, Side::either},
                                        {Kind::shift, Side::either},
                                        {Kind::control, Side::either},
                                        {Kind::fn, Side::either}}},
       "",
       {"\u2726", "K"}},
      {"fn alone", HotKey{std::nullopt, Modifiers{{Kind::fn, Side::either}}}, "", {"fn"}},
      {"a bare key", HotKey{KeyboardKey::k, {}}, "", {"K"}},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(hotkeySideLabel(c.hotkey).value_or(""), c.side) << c.name;
    EXPECT_EQ(hotkeyKeycapSymbols(c.hotkey), c.caps) << c.name;
  }
}

}  // namespace hotkey_display_test
}  // namespace sayl
