#include "app/text/key_event_translation.h"

#include <array>

#include "app/text/keyboard_key_codes.h"

namespace sayl {
namespace {

using platform::input::ModifierFlag;

struct FlagModifier {
  ModifierFlag flag;
  Modifier modifier;
};

constexpr std::array<FlagModifier, 9> flagModifiers{{
    {ModifierFlag::leftSuper, {Modifier::Kind::command, Modifier::Side::left}},
    {ModifierFlag::rightSuper, {Modifier::Kind::command, Modifier::Side::right}},
    {ModifierFlag::leftAlt, {Modifier::Kind::option, Modifier::Side::left}},
    {ModifierFlag::rightAlt, {Modifier::Kind::option, Modifier::Side::right}},
    {ModifierFlag::leftShift, {Modifier::Kind::shift, Modifier::Side::left}},
    {ModifierFlag::rightShift, {Modifier::Kind::shift, Modifier::Side::right}},
    {ModifierFlag::leftControl, {Modifier::Kind::control, Modifier::Side::left}},
    {ModifierFlag::rightControl, {Modifier::Kind::control, Modifier::Side::right}},
    {ModifierFlag::fn, {Modifier::Kind::fn, Modifier::Side::either}},
}};

}  // namespace

Modifiers modifiersFromEventFlags(platform::input::ModifierFlags flags) {
  Modifiers modifiers;
  for (const FlagModifier& entry : flagModifiers) {
    if (flags.contains(entry.flag)) modifiers.modifiers.insert(entry.modifier);
  }
  return modifiers;
}

platform::input::ModifierFlags eventFlagsForModifiers(const Modifiers& modifiers) {
  platform::input::ModifierFlags flags;
  for (const Modifier& modifier : modifiers.modifiers) {
    const Modifier::Side side =
        modifier.side == Modifier::Side::right ? Modifier::Side::right : Modifier::Side::left;
    for (const FlagModifier& entry : flagModifiers) {
      if (entry.modifier == Modifier{modifier.kind, side}) flags.insert(entry.flag);
    }
  }
  return flags;
}

KeyEvent keyEventFromInputEvent(const platform::input::InputEvent& event,
                                platform::input::KeyboardLayout& layout, bool fnHeld) {
  KeyEvent keyEvent;
  if (event.type == platform::input::InputEventType::keyDown) {
    keyEvent.key = keyboardKeyForKeyCode(event.keyCode, layout);
  }
  keyEvent.modifiers = modifiersFromEventFlags(event.flags);
  if (!fnHeld) keyEvent.modifiers = keyEvent.modifiers.removingKind(Modifier::Kind::fn);
  return keyEvent;
}

}  // namespace sayl
