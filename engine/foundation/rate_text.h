#pragma once

#include <string>

namespace corvane {

// A sample rate as the engine's log lines show it: the shortest exact form with a fraction part,
// so 16000 Hz reads 16000.0.
std::string rateText(double rate);

}  // namespace corvane
