#pragma once

#include <functional>

namespace sayl {

// Reports the completed fraction (0 to 1) of an engine's download or load. Empty: no reports.
using EngineProgressHandler = std::function<void(double)>;

}  // namespace sayl
