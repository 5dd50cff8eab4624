#include "platform/input/evdev/evdev_device_capabilities.h"

#include <libevdev/libevdev.h>
#include <linux/input-event-codes.h>

namespace platform::input::evdev {

bool reportsFnKey(const libevdev* device) {
  return libevdev_has_event_code(device, EV_KEY, KEY_FN) != 0;
}

bool isListenedTo(const libevdev* device) {
  return (libevdev_has_event_code(device, EV_KEY, KEY_A) &&
          libevdev_has_event_code(device, EV_KEY, KEY_Z)) ||
         libevdev_has_event_code(device, EV_KEY, BTN_LEFT) ||
         libevdev_has_event_code(device, EV_KEY, KEY_RIGHTALT) || reportsFnKey(device);
}

}  // namespace platform::input::evdev
