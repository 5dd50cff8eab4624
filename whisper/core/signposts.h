#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "platform/log/logger.h"

namespace ferrowind {

// The state a begun interval hands to its end. Ending it twice is reported, not fatal.
struct SignpostIntervalState {
  std::uint64_t id = 0;
  bool ended = false;
};

// Marks named intervals of one component in the system log, at debug level, so that the time
// spent in the component can be read from the journal. Nothing is formatted while debug lines
// are off.
class Signposter {
 public:
  Signposter(std::string subsystem, std::string category);

  const platform::log::Logger& logger() const { return logger_; }

  SignpostIntervalState beginInterval(std::string_view name) const;
  void endInterval(std::string_view name, SignpostIntervalState& state) const;

 private:
  platform::log::Logger logger_;
};

// Begins an interval and ends it on every way out of the scope.
class ScopedSignpostInterval {
 public:
  ScopedSignpostInterval(const Signposter& signposter, std::string_view name)
      : signposter_(signposter), name_(name), state_(signposter.beginInterval(name)) {}
  ~ScopedSignpostInterval() {
    if (!state_.ended) signposter_.endInterval(name_, state_);
  }
  ScopedSignpostInterval(const ScopedSignpostInterval&) = delete;
  ScopedSignpostInterval& operator=(const ScopedSignpostInterval&) = delete;

 private:
  const Signposter& signposter_;
  std::string_view name_;
  SignpostIntervalState state_;
};

// The three components that mark their work, each with its signposter made on first use.
const Signposter& audioEncodingSignposter();
const Signposter& featureExtractorSignposter();
const Signposter& transcribeTaskSignposter();

}  // namespace ferrowind
