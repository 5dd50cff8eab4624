#pragma once

#include <string>
#include <vector>

namespace sayl {

// One release in the "What's New" list.
struct ChangelogEntry {
  std::string version;
  std::string date;                  // display text
  std::vector<std::string> changes;  // one line per change

  const std::string& id() const { return version; }
};

}  // namespace sayl
