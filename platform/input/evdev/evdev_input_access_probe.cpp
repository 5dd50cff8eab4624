#include "platform/input/evdev/evdev_input_access_probe.h"

#include <unistd.h>

#include <filesystem>

namespace platform::input::evdev {

EvdevInputAccessProbe::EvdevInputAccessProbe(std::string inputFolder, std::string uinputPath)
    : inputFolder_(std::move(inputFolder)), uinputPath_(std::move(uinputPath)) {}

InputAccessProblem EvdevInputAccessProbe::listenProblem() {
  std::error_code error;
  for (const auto& entry : std::filesystem::directory_iterator(inputFolder_, error)) {
    if (entry.path().filename().string().rfind("event", 0) == 0 &&
        access(entry.path().c_str(), R_OK) == 0) {
      return InputAccessProblem::none;
    }
  }
  return InputAccessProblem::inputDevicesNotReadable;
}

InputAccessProblem EvdevInputAccessProbe::injectProblem() {
  return access(uinputPath_.c_str(), W_OK) == 0 ? InputAccessProblem::none
                                                : InputAccessProblem::uinputNotWritable;
}

}  // namespace platform::input::evdev
