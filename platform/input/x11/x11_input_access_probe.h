#pragma once

#include "platform/input/input_access.h"

namespace platform::input::x11 {

// Listening needs XInput 2.1 (raw events for every client), posting needs XTEST. The X server's
// extensions do not change while it runs, so they are asked once.
class X11InputAccessProbe : public InputAccessProbe {
 public:
  X11InputAccessProbe();

  InputAccessProblem listenProblem() override { return listen_; }
  InputAccessProblem injectProblem() override { return inject_; }

 private:
  InputAccessProblem listen_ = InputAccessProblem::missingDisplayExtension;
  InputAccessProblem inject_ = InputAccessProblem::missingDisplayExtension;
};

}  // namespace platform::input::x11
