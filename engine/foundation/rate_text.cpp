#include "engine/foundation/rate_text.h"

#include "platform/text/number_text.h"

namespace corvane {

std::string rateText(double rate) {
  std::string shown = platform::text::significantDigitsText(rate, 17);
  if (shown.find_first_of(".e") == std::string::npos) shown += ".0";
  return shown;
}

}  // namespace corvane
