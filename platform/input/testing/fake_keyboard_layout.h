#pragma once

#include <map>

#include "platform/input/keyboard_layout.h"

namespace platform::input::testing {

// A layout from a table. Starts as the US layout's letters, digits and a few named keys
// (Return, Escape, space, Tab, BackSpace, F1 to F12, the arrows); tests move keys around.
class FakeKeyboardLayout : public KeyboardLayout {
 public:
  FakeKeyboardLayout();

  std::optional<KeyLabel> labelForKeyCode(std::uint32_t keyCode) override;
  std::optional<std::uint32_t> keyCodeForCharacter(char32_t character) override;

  // Puts `label` on the key (replacing what was there); a label whose text is one character also
  // makes the key the one that types it.
  void setLabel(std::uint32_t keyCode, KeyLabel label);
  void removeKey(std::uint32_t keyCode);
  void clear();

 private:
  std::map<std::uint32_t, KeyLabel> labels_;
};

}  // namespace platform::input::testing
