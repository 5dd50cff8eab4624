#pragma once

#include <cstdint>
#include <string>

namespace platform::desktop {

// An application with a window on the desktop.
struct RunningApplication {
  std::int32_t pid = 0;
  // The window's class (WM_CLASS), else the process's executable name: what identifies the
  // application across launches.
  std::string identifier;
  // The window's title, for log lines.
  std::string name;

  friend bool operator==(const RunningApplication&, const RunningApplication&) = default;
};

}  // namespace platform::desktop
