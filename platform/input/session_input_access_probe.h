#pragma once

#include <memory>

#include "platform/input/input_access.h"
#include "platform/input/input_roads.h"

namespace platform::input {

// Answers for the roads the backend took, each as its entry in the roads' table tests it: the
// device probe for the device roads, the X server's for XInput2 and XTEST (in a Wayland session,
// working there means X11 windows only), nothing for the compositor's virtual keyboard. A road
// whose keyboard the backend could not make is never reported as working.
class SessionInputAccessProbe : public InputAccessProbe {
 public:
  // `devices` is asked for the device roads, `x11` for the X server's; either may be none when
  // no road of its kind was taken. `keyboardMade`: whether the type road's keyboard exists.
  SessionInputAccessProbe(InputRoads roads, bool keyboardMade,
                          std::unique_ptr<InputAccessProbe> devices,
                          std::unique_ptr<InputAccessProbe> x11);

  InputAccessProblem listenProblem() override;
  InputAccessProblem injectProblem() override;

 private:
  InputAccessProblem throughX11(InputAccessProblem problem, bool x11Road) const;

  InputRoads roads_;
  bool keyboardMade_;
  std::unique_ptr<InputAccessProbe> devices_;
  std::unique_ptr<InputAccessProbe> x11_;
};

}  // namespace platform::input
