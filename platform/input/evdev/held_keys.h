#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace platform::input::evdev {

// What the user holds on the keyboards now, as their devices report it: a keyboard of our own
// cannot see the state of the others, so typing through it must ask them.
class HeldKeys {
 public:
  virtual ~HeldKeys() = default;

  // The evdev codes of the modifier keys (Shift, Ctrl, Alt, Super on either side) held down.
  virtual std::vector<std::uint32_t> heldModifiers() = 0;
  // Whether Caps Lock is on (its light, which the compositor keeps in step with its state).
  virtual bool capsLockOn() = 0;
};

// Asks every keyboard device in `folder` but the one named `ownDeviceName`; a device it may not
// read tells nothing.
class DeviceHeldKeys : public HeldKeys {
 public:
  DeviceHeldKeys(std::string folder, std::string ownDeviceName);

  std::vector<std::uint32_t> heldModifiers() override;
  bool capsLockOn() override;

 private:
  std::string folder_;
  std::string ownDeviceName_;
};

}  // namespace platform::input::evdev
