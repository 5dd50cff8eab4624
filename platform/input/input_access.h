#pragma once

#include <string>

namespace platform::input {

// Why global input cannot be read or posted; the application words the remedy.
enum class InputAccessProblem {
  none,
  // No X server extension for it (XInput2 for listening, XTEST for posting).
  missingDisplayExtension,
  // Without the X server: no /dev/input/event* device is readable (the user is not in the "input"
  // group).
  inputDevicesNotReadable,
  // Without the X server: /dev/uinput does not exist or is not writable.
  uinputNotWritable,
  // In a Wayland session through XWayland, for want of the roads above: works, but only while a
  // window of an X11 application has the focus.
  x11WindowsOnly,
  // The compositor offers a virtual keyboard but did not make one (or the connection to it
  // broke).
  virtualKeyboardRefused,
};

// Where the kernel's input devices are looked for; tests give folders of their own, so the roads
// taken are the ones the test sets, whatever the machine has.
struct InputDevicePaths {
  std::string inputFolder = "/dev/input";
  std::string uinput = "/dev/uinput";
};

// Works in some windows at least (everywhere, or in X11 windows alone).
inline bool reachesSomeWindows(InputAccessProblem problem) {
  return problem == InputAccessProblem::none || problem == InputAccessProblem::x11WindowsOnly;
}

// The probes behind the "Accessibility" (synthetic input possible) and "Input Monitoring"
// (global key events readable) permissions of a Linux desktop. Cheap enough to call every few
// seconds.
class InputAccessProbe {
 public:
  virtual ~InputAccessProbe() = default;

  virtual InputAccessProblem listenProblem() = 0;
  virtual InputAccessProblem injectProblem() = 0;

  bool canListen() { return listenProblem() == InputAccessProblem::none; }
  bool canInject() { return injectProblem() == InputAccessProblem::none; }
};

}  // namespace platform::input
