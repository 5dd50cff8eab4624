#pragma once

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "platform/store/user_defaults.h"

namespace sayl {

// Calls `onChange` whenever one of `keys` changes in the user defaults, on the thread that made
// the change, for as long as the observer lives.
class DefaultsObserver {
 public:
  DefaultsObserver(platform::store::UserDefaults& defaults, std::vector<std::string> keys,
                   std::function<void()> onChange);

  const std::vector<std::string>& keys() const { return keys_; }

 private:
  std::vector<std::string> keys_;
  std::vector<std::unique_ptr<platform::store::UserDefaults::Observation>> observations_;
};

}  // namespace sayl
