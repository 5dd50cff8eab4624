#include "engine/foundation/rate_text.h"

#include <sstream>

namespace corvane {

std::string rateText(double rate) {
  std::ostringstream text;
  text.precision(17);
  text << rate;
  std::string shown = text.str();
  if (shown.find_first_of(".e") == std::string::npos) shown += ".0";
  return shown;
}

}  // namespace corvane
