#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "platform/uuid/uuid.h"

namespace sayl {

// A trigger phrase that expands into a longer text (an address, a signature).
struct Snippet {
  platform::Uuid id;
  bool isEnabled = true;
  std::string trigger;    // found as whole words, case-insensitively, any white space between
  std::string expansion;  // inserted exactly as typed

  friend bool operator==(const Snippet&, const Snippet&) = default;
};

// The text with every enabled snippet expanded, in list order; a later snippet sees the output
// of the earlier ones.
std::string expandSnippets(std::string_view text, const std::vector<Snippet>& snippets);

}  // namespace sayl
