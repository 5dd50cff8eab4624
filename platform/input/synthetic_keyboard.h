#pragma once

#include <cstdint>
#include <span>
#include <string_view>

namespace platform::input {

// One synthetic key press or release, by evdev key code.
struct KeyStroke {
  std::uint32_t keyCode = 0;
  bool down = true;

  friend bool operator==(const KeyStroke&, const KeyStroke&) = default;
};

// Posts keyboard events to whatever has the keyboard focus, as if typed. Events posted here are
// recognised as this process's own by the key event sources of the same backend
// (InputEvent::isSynthetic). While it posts, modifiers the user still holds are lifted and put
// back afterwards, so the events carry exactly the modifiers they name.
class SyntheticKeyboard {
 public:
  virtual ~SyntheticKeyboard() = default;

  // Posts the strokes in order, back to back. False when the events could not be made (nothing
  // is posted then).
  virtual bool postKeys(std::span<const KeyStroke> strokes) = 0;

  // Types `text` (UTF-8) into the focused application. False when its events could not be made
  // (nothing of the text is posted then), e.g. a character no key of the layout produces and no
  // spare key can be given.
  virtual bool typeText(std::string_view text) = 0;

  // Posts the press and release of a key that types nothing, lifting no held modifier.
  // Applications open their menu bar when Alt goes down and up with no key in between; a modifier
  // held alone as a hot key is kept from reading as such a tap this way. False when no such key
  // could be posted.
  virtual bool postNeutralKeyTap() = 0;
};

}  // namespace platform::input
