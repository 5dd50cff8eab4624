#include "platform/input/session_input_access_probe.h"

#include "platform/input/input_road_table.h"

namespace platform::input {

SessionInputAccessProbe::SessionInputAccessProbe(InputRoads roads, bool keyboardMade,
                                                 std::unique_ptr<InputAccessProbe> devices,
                                                 std::unique_ptr<InputAccessProbe> x11)
    : roads_(roads),
      keyboardMade_(keyboardMade),
      devices_(std::move(devices)),
      x11_(std::move(x11)) {}

InputAccessProblem SessionInputAccessProbe::listenProblem() {
  const RoadProbes probes{devices_.get(), x11_.get()};
  return throughX11(listenRoadEntry(roads_.listen).problem(probes),
                    roads_.listen == ListenRoad::xinput2);
}

InputAccessProblem SessionInputAccessProbe::injectProblem() {
  const TypeRoadEntry& entry = typeRoadEntry(roads_.type);
  const InputAccessProblem problem = entry.problem(RoadProbes{devices_.get(), x11_.get()});
  if (!keyboardMade_ && problem == InputAccessProblem::none) return entry.unmade;
  return throughX11(problem, roads_.type == TypeRoad::xtest);
}

InputAccessProblem SessionInputAccessProbe::throughX11(InputAccessProblem problem,
                                                       bool x11Road) const {
  if (x11Road && problem == InputAccessProblem::none && roads_.waylandSession) {
    return InputAccessProblem::x11WindowsOnly;
  }
  return problem;
}

}  // namespace platform::input
