#pragma once

struct libevdev;

namespace platform::input::evdev {

// The device reports the fn key (KEY_FN) itself, as Apple keyboards and some laptops do.
bool reportsFnKey(const libevdev* device);

// The devices the key source reads: keyboards, mice, and whatever reports the fn key, which some
// laptops do through a device of its own beside the keyboard.
bool isListenedTo(const libevdev* device);

}  // namespace platform::input::evdev
