#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "platform/uuid/uuid.h"

namespace sayl {

// A whole word or phrase replaced by another text wherever it is dictated.
struct WordRemapping {
  platform::Uuid id;
  bool isEnabled = true;
  std::string match;        // found whole, case-insensitively
  std::string replacement;  // "\n", "\t", "\r" and "\\" are decoded; nothing else is

  friend bool operator==(const WordRemapping&, const WordRemapping&) = default;
};

// The text with every enabled remapping applied, in list order; a remapping whose match is
// empty or only white space does nothing.
std::string applyWordRemappings(std::string_view text,
                                const std::vector<WordRemapping>& remappings);

}  // namespace sayl
