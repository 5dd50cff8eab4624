#pragma once

#include <memory>

#include "platform/input/input_access.h"
#include "platform/input/input_roads.h"

namespace platform::input {

// Answers for the roads the backend took: the device road's probe for the device roads, the X
// server's for XInput2 and XTEST (in a Wayland session, working there means X11 windows only),
// and no problem for the compositor's virtual keyboard once it was made.
class SessionInputAccessProbe : public InputAccessProbe {
 public:
  // `devices` is asked for the device roads, `x11` for the X server's; either may be none when
  // no road of its kind was taken.
  SessionInputAccessProbe(InputRoads roads, std::unique_ptr<InputAccessProbe> devices,
                          std::unique_ptr<InputAccessProbe> x11);

  InputAccessProblem listenProblem() override;
  InputAccessProblem injectProblem() override;

 private:
  InputAccessProblem throughX11(InputAccessProblem problem) const;

  InputRoads roads_;
  std::unique_ptr<InputAccessProbe> devices_;
  std::unique_ptr<InputAccessProbe> x11_;
};

}  // namespace platform::input
