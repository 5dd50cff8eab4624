#pragma once

#include <optional>
#include <string>
#include <vector>

#include "app/settings/hot_key.h"

namespace sayl {

// "Left" or "Right" for a hot key that is one modifier held on a known side; none otherwise.
std::optional<std::string> hotkeySideLabel(const HotKey& hotkey);

// The key caps that show a hot key: its modifiers' names in display order ("Ctrl", "Alt"), then
// the key's name.
std::vector<std::string> hotkeyKeycapSymbols(const HotKey& hotkey);

}  // namespace sayl
