#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/uuid/uuid.h"

namespace sayl {

// A regular expression whose matches are deleted from every transcript. The built-in rules
// remove filler words; the user adds custom ones.
struct TextCleanupRule {
  platform::Uuid id;
  std::string pattern;
  bool isEnabled = true;
  bool isDefault = false;
  std::optional<std::string> label;  // built-in rules only; never stored

  friend bool operator==(const TextCleanupRule&, const TextCleanupRule&) = default;
};

// The eleven built-in rules, in their fixed order, with their initial states.
const std::vector<TextCleanupRule>& defaultCleanupRules();

// Why `pattern` cannot serve as a cleanup rule (it does not compile), or none when it can.
std::optional<std::string> cleanupPatternProblem(std::string_view pattern);

}  // namespace sayl
