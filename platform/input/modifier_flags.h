#pragma once

#include <cstdint>
#include <initializer_list>
#include <optional>

namespace platform::input {

// One modifier of a key event, with its side of the keyboard. `capsLock` is the lock's state, not
// the key being held. `fn` is the fn key (KEY_FN), which only some keyboards report (Apple's, some
// laptops'), and only on the kernel's devices: an X server passes no key code above 255 on.
enum class ModifierFlag : std::uint16_t {
  leftControl = 1u << 0,
  rightControl = 1u << 1,
  leftShift = 1u << 2,
  rightShift = 1u << 3,
  leftAlt = 1u << 4,
  rightAlt = 1u << 5,
  leftSuper = 1u << 6,
  rightSuper = 1u << 7,
  capsLock = 1u << 8,
  fn = 1u << 9,
};

// The set of modifiers held (and the Caps Lock state) when an event happened.
class ModifierFlags {
 public:
  constexpr ModifierFlags() = default;
  constexpr ModifierFlags(std::initializer_list<ModifierFlag> flags) {
    for (ModifierFlag flag : flags) insert(flag);
  }
  static constexpr ModifierFlags fromBits(std::uint16_t bits) {
    ModifierFlags flags;
    flags.bits_ = bits;
    return flags;
  }

  constexpr std::uint16_t bits() const { return bits_; }
  constexpr bool empty() const { return bits_ == 0; }
  constexpr bool contains(ModifierFlag flag) const {
    return (bits_ & static_cast<std::uint16_t>(flag)) != 0;
  }
  constexpr void insert(ModifierFlag flag) { bits_ |= static_cast<std::uint16_t>(flag); }
  constexpr void remove(ModifierFlag flag) {
    bits_ &= static_cast<std::uint16_t>(~static_cast<std::uint16_t>(flag));
  }
  friend constexpr bool operator==(ModifierFlags, ModifierFlags) = default;

 private:
  std::uint16_t bits_ = 0;
};

// The modifier a (Linux evdev) key code stands for: KEY_LEFTCTRL is leftControl, KEY_RIGHTALT
// rightAlt, KEY_LEFTMETA leftSuper, KEY_CAPSLOCK capsLock, KEY_FN fn, ...; none for any other
// key.
std::optional<ModifierFlag> modifierFlagForKeyCode(std::uint32_t keyCode);

}  // namespace platform::input
