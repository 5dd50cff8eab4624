#include "platform/input/wayland/text_keymap.h"

#include <xkbcommon/xkbcommon.h>

#include <algorithm>
#include <array>

#include "platform/input/x11/x11_key_codes.h"

namespace platform::input::wayland {
namespace {

using x11::kEvdevOffset;

std::string keyName(std::uint32_t xkbCode) { return "<I" + std::to_string(xkbCode) + ">"; }

}  // namespace

bool TextKeymap::add(std::uint32_t keysym) {
  if (keyCodeFor(keysym)) return true;
  if (keysyms_.size() >= kCapacity) return false;
  keysyms_.push_back(keysym);
  return true;
}

std::optional<std::uint32_t> TextKeymap::keyCodeFor(std::uint32_t keysym) const {
  const auto found = std::find(keysyms_.begin(), keysyms_.end(), keysym);
  if (found == keysyms_.end()) return std::nullopt;
  return kFirstCharacterKeyCode + static_cast<std::uint32_t>(found - keysyms_.begin());
}

std::string TextKeymap::source() const {
  std::string keycodes = "  xkb_keycodes \"sayl\" {\n    minimum = 8;\n    maximum = 255;\n";
  std::string symbols = "  xkb_symbols \"sayl\" {\n";
  const std::uint32_t neutral = kNeutralKeyCode + kEvdevOffset;
  keycodes += "    " + keyName(neutral) + " = " + std::to_string(neutral) + ";\n";
  symbols += "    key " + keyName(neutral) + " { [ VoidSymbol ] };\n";
  for (std::size_t index = 0; index < keysyms_.size(); ++index) {
    const std::uint32_t code =
        kFirstCharacterKeyCode + kEvdevOffset + static_cast<std::uint32_t>(index);
    keycodes += "    " + keyName(code) + " = " + std::to_string(code) + ";\n";
    std::array<char, 64> name{};
    xkb_keysym_get_name(keysyms_[index], name.data(), name.size());
    symbols += "    key " + keyName(code) + " { [ " + name.data() + " ] };\n";
  }
  return "xkb_keymap {\n" + keycodes + "  };\n" +
         "  xkb_types \"sayl\" { include \"complete\" };\n"
         "  xkb_compatibility \"sayl\" { include \"complete\" };\n" +
         symbols + "  };\n};\n";
}

}  // namespace platform::input::wayland
