#include "app/ui/design/window_overflow.h"

#include <algorithm>
#include <cmath>

namespace sayl {

double overflowShift(double frameMaxY, double currentShift, double windowHeight) {
  const double overflow = std::max(frameMaxY + currentShift - windowHeight, 0.0);
  return std::abs(overflow - currentShift) > 0.5 ? overflow : currentShift;
}

}  // namespace sayl
