#include "platform/input/evdev/evdev_translator.h"

#include <linux/input-event-codes.h>

namespace platform::input::evdev {
namespace {

// Key codes below BTN_MISC and from KEY_OK on are keys; BTN_MOUSE to BTN_TASK are mouse
// buttons; the rest (joysticks, pads, touch) are neither.
bool isKey(std::uint16_t code) { return code < BTN_MISC || (code >= KEY_OK && code < BTN_DPAD_UP); }
bool isMouseButton(std::uint16_t code) { return code >= BTN_MOUSE && code <= BTN_TASK; }

}  // namespace

std::optional<InputEvent> EvdevTranslator::translate(std::uint16_t type, std::uint16_t code,
                                                     std::int32_t value, bool fromOwnDevice) {
  if (type != EV_KEY) return std::nullopt;
  if (isMouseButton(code)) {
    if (value != 1) return std::nullopt;
    InputEvent event;
    event.type = InputEventType::mouseDown;
    event.button = code == BTN_LEFT    ? MouseButton::left
                   : code == BTN_RIGHT ? MouseButton::right
                                       : MouseButton::other;
    event.flags = tracker_.flags();
    event.isSynthetic = fromOwnDevice;
    return event;
  }
  if (!isKey(code) || code == KEY_RESERVED || value < 0 || value > 2) return std::nullopt;

  InputEvent event;
  event.keyCode = code;
  event.isSynthetic = fromOwnDevice;
  // The kernel tells repeats apart itself: value 2.
  event.isAutoRepeat = value == 2;
  event.type = tracker_.record(code, value != 0, event.isAutoRepeat);
  event.flags = tracker_.flags();
  return event;
}

void EvdevTranslator::resynchronise(const std::set<std::uint32_t>& keysDown, bool capsLockOn) {
  tracker_.resynchronise(keysDown, capsLockOn);
}

}  // namespace platform::input::evdev
