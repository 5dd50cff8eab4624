#pragma once

#include <stdlib.h>

#include <chrono>
#include <future>
#include <map>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "platform/clock/virtual_clock.h"
#include "platform/log/capture_sink.h"

namespace corvane::testing {

// The repository the hub tests ask for.
inline constexpr const char* kRepo = "org/model";

// Sets or unsets environment variables for one test and puts the old values back.
class ScopedEnvironment {
 public:
  ScopedEnvironment() = default;
  ~ScopedEnvironment() {
    for (const auto& [name, value] : saved_) {
      if (value) {
        ::setenv(name.c_str(), value->c_str(), 1);
      } else {
        ::unsetenv(name.c_str());
      }
    }
  }
  ScopedEnvironment(const ScopedEnvironment&) = delete;
  ScopedEnvironment& operator=(const ScopedEnvironment&) = delete;

  void set(const std::string& name, const std::string& value) {
    remember(name);
    ::setenv(name.c_str(), value.c_str(), 1);
  }
  void unset(const std::string& name) {
    remember(name);
    ::unsetenv(name.c_str());
  }

 private:
  void remember(const std::string& name) {
    if (saved_.contains(name)) return;
    const char* value = ::getenv(name.c_str());
    saved_[name] = value ? std::optional<std::string>(value) : std::nullopt;
  }

  std::map<std::string, std::optional<std::string>> saved_;
};

// Runs `work` on a thread of its own and, while it runs, moves `clock` to each alarm it sets,
// recording the pauses (seconds). Returns what `work` returns or throws what it throws.
template <typename Work>
auto runOnVirtualTime(platform::clock::VirtualClock& clock, Work work,
                      std::vector<double>* pauses = nullptr) -> decltype(work()) {
  auto result = std::async(std::launch::async, std::move(work));
  while (result.wait_for(std::chrono::milliseconds(1)) != std::future_status::ready) {
    if (const auto deadline = clock.nextAlarmDeadline()) {
      if (pauses != nullptr) pauses->push_back(platform::clock::toSeconds(*deadline - clock.now()));
      clock.advanceTo(*deadline);
    }
  }
  return result.get();
}

// The messages written under one category, oldest first.
inline std::vector<std::string> messagesOf(const platform::log::ScopedCaptureSink& sink,
                                           const std::string& category) {
  std::vector<std::string> messages;
  for (const auto& record : sink.records()) {
    if (record.category == category) messages.push_back(record.message);
  }
  return messages;
}

}  // namespace corvane::testing
