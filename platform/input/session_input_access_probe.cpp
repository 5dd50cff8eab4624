#include "platform/input/session_input_access_probe.h"

namespace platform::input {

SessionInputAccessProbe::SessionInputAccessProbe(InputRoads roads,
                                                 std::unique_ptr<InputAccessProbe> devices,
                                                 std::unique_ptr<InputAccessProbe> x11)
    : roads_(roads), devices_(std::move(devices)), x11_(std::move(x11)) {}

InputAccessProblem SessionInputAccessProbe::listenProblem() {
  if (roads_.listen == ListenRoad::inputDevices) {
    return devices_ ? devices_->listenProblem() : InputAccessProblem::inputDevicesNotReadable;
  }
  return throughX11(x11_ ? x11_->listenProblem() : InputAccessProblem::missingDisplayExtension);
}

InputAccessProblem SessionInputAccessProbe::injectProblem() {
  switch (roads_.type) {
    case TypeRoad::uinput:
      return devices_ ? devices_->injectProblem() : InputAccessProblem::uinputNotWritable;
    case TypeRoad::virtualKeyboard:
      return InputAccessProblem::none;
    case TypeRoad::xtest:
      break;
  }
  return throughX11(x11_ ? x11_->injectProblem() : InputAccessProblem::missingDisplayExtension);
}

InputAccessProblem SessionInputAccessProbe::throughX11(InputAccessProblem problem) const {
  if (problem == InputAccessProblem::none && roads_.waylandSession) {
    return InputAccessProblem::x11WindowsOnly;
  }
  return problem;
}

}  // namespace platform::input
