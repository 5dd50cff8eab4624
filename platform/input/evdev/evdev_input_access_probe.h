#pragma once

#include <string>

#include "platform/input/input_access.h"

namespace platform::input::evdev {

// Listening needs read access to some /dev/input/event* node (the "input" group gives it);
// posting needs write access to /dev/uinput. Asked anew on every call: the user may fix either
// while the application runs.
class EvdevInputAccessProbe : public InputAccessProbe {
 public:
  explicit EvdevInputAccessProbe(std::string inputFolder = "/dev/input",
                                 std::string uinputPath = "/dev/uinput");

  InputAccessProblem listenProblem() override;
  InputAccessProblem injectProblem() override;

 private:
  std::string inputFolder_;
  std::string uinputPath_;
};

}  // namespace platform::input::evdev
