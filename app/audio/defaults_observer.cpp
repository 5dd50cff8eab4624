#include "app/audio/defaults_observer.h"

namespace sayl {

DefaultsObserver::DefaultsObserver(platform::store::UserDefaults& defaults,
                                   std::vector<std::string> keys, std::function<void()> onChange)
    : keys_(std::move(keys)) {
  auto shared = std::make_shared<std::function<void()>>(std::move(onChange));
  for (const auto& key : keys_)
    observations_.push_back(defaults.observe(key, [shared](const std::string&) { (*shared)(); }));
}

}  // namespace sayl
