#include "textnorm/src/lib/ordinal_suffix.h"

namespace textnorm {

std::string_view ordinal_suffix(std::int64_t number) {
  const std::int64_t lastTwo = number % 100;
  if (lastTwo >= 11 && lastTwo <= 13) return "th";
  switch (number % 10) {
    case 1:
      return "st";
    case 2:
      return "nd";
    case 3:
      return "rd";
    default:
      return "th";
  }
}

}  // namespace textnorm
