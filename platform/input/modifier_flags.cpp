#include "platform/input/modifier_flags.h"

#include <linux/input-event-codes.h>

#include <array>
#include <utility>

namespace platform::input {
namespace {

constexpr std::array<std::pair<std::uint32_t, ModifierFlag>, 10> kModifierKeys{{
    {KEY_LEFTCTRL, ModifierFlag::leftControl},
    {KEY_RIGHTCTRL, ModifierFlag::rightControl},
    {KEY_LEFTSHIFT, ModifierFlag::leftShift},
    {KEY_RIGHTSHIFT, ModifierFlag::rightShift},
    {KEY_LEFTALT, ModifierFlag::leftAlt},
    {KEY_RIGHTALT, ModifierFlag::rightAlt},
    {KEY_LEFTMETA, ModifierFlag::leftSuper},
    {KEY_RIGHTMETA, ModifierFlag::rightSuper},
    {KEY_CAPSLOCK, ModifierFlag::capsLock},
    {KEY_FN, ModifierFlag::fn},
}};

}  // namespace

std::optional<ModifierFlag> modifierFlagForKeyCode(std::uint32_t keyCode) {
  for (const auto& [code, flag] : kModifierKeys) {
    if (code == keyCode) return flag;
  }
  return std::nullopt;
}

}  // namespace platform::input
