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
// (InputEvent::isSynthetic). The events carry exactly the modifiers they name: while it posts,
// modifiers the user still holds are lifted and put back afterwards, or, where its road cannot
// lift them (a keyboard device of its own), it posts nothing that they would change. It leaves no
// key of its own down.
class SyntheticKeyboard {
 public:
  virtual ~SyntheticKeyboard() = default;

  // Posts the strokes in order, back to back. False when the events could not be made, or not
  // with the modifiers they name (nothing is posted then).
  virtual bool postKeys(std::span<const KeyStroke> strokes) = 0;

  // Types `text` (UTF-8) into the focused application, each character as itself. False when it
  // cannot (nothing of the text is posted then): its events could not be made, a character no
  // key of the layout produces has no key to be given that the focused window would read right,
  // or a modifier the user holds cannot be lifted.
  virtual bool typeText(std::string_view text) = 0;

  // Posts the press and release of a key that types nothing, lifting no held modifier.
  // Applications open their menu bar when Alt goes down and up with no key in between; a modifier
  // held alone as a hot key is kept from reading as such a tap this way. False when no such key
  // could be posted.
  virtual bool postNeutralKeyTap() = 0;
};

}  // namespace platform::input
