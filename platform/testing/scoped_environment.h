#pragma once

#include <stdlib.h>

#include <optional>
#include <string>
#include <utility>
#include <vector>

namespace platform::testing {

// Puts environment variables back as they were once it goes, latest first: a value set for a
// test, or one the code under test sets for the whole process, never outlives the folder or
// server it names. One at a time per process for a given name: the environment is shared.
class ScopedEnvironment {
 public:
  ScopedEnvironment() = default;
  // Sets `name` to `value`, or unsets it for none.
  ScopedEnvironment(const std::string& name, const std::optional<std::string>& value) {
    set(name, value);
  }
  ScopedEnvironment(const ScopedEnvironment&) = delete;
  ScopedEnvironment& operator=(const ScopedEnvironment&) = delete;
  ~ScopedEnvironment() {
    for (auto saved = saved_.rbegin(); saved != saved_.rend(); ++saved) {
      assign(saved->first, saved->second);
    }
  }

  void set(const std::string& name, const std::optional<std::string>& value) {
    keep(name);
    assign(name, value);
  }

  // Keeps `name`'s present value, to put back at the end, for code that changes it.
  void keep(const std::string& name) {
    const char* value = ::getenv(name.c_str());
    saved_.emplace_back(name, value != nullptr ? std::optional<std::string>(value) : std::nullopt);
  }

 private:
  static void assign(const std::string& name, const std::optional<std::string>& value) {
    if (value) {
      ::setenv(name.c_str(), value->c_str(), 1);
    } else {
      ::unsetenv(name.c_str());
    }
  }

  std::vector<std::pair<std::string, std::optional<std::string>>> saved_;
};

}  // namespace platform::testing
