#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

namespace platform::desktop {

// The most bytes of a process name: the system cuts a longer one short.
inline constexpr std::size_t kProcessNameLimit = 15;

// The name a process was started by (its command name, as ps shows it): for a script, the
// script's name; for a program started through a link, the link's. Empty when the process is
// gone.
std::string processName(std::int32_t pid);

// The name of the program file a process runs, with every link resolved (the system resolves
// them) and without the mark the system adds once the file was replaced (a package upgrade): for
// a program started through a link, the program's own name; for a script, its interpreter's.
// Empty when the process is gone or is another user's, whose file the system does not name.
std::string programFileName(std::int32_t pid);

}  // namespace platform::desktop
