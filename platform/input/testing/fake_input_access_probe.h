#pragma once

#include "platform/input/input_access.h"

namespace platform::input::testing {

// Answers what the test set; everything allowed at first.
class FakeInputAccessProbe : public InputAccessProbe {
 public:
  InputAccessProblem listenProblem() override { return listenProblem_; }
  InputAccessProblem injectProblem() override { return injectProblem_; }

  void setListenProblem(InputAccessProblem problem) { listenProblem_ = problem; }
  void setInjectProblem(InputAccessProblem problem) { injectProblem_ = problem; }

 private:
  InputAccessProblem listenProblem_ = InputAccessProblem::none;
  InputAccessProblem injectProblem_ = InputAccessProblem::none;
};

}  // namespace platform::input::testing
