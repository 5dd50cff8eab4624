#pragma once

#include <functional>
#include <string>
#include <vector>

namespace platform::desktop {

// Hands `target` (a URL or a folder) to `command` (xdg-open: the application the user chose for
// it). Never blocks. `failed` runs later on the calling thread when nothing took it: the command
// could not start, or it reported failure (xdg-open exits non-zero when no application handles
// the target). Main thread.
void openWithDesktop(const std::string& target, std::function<void()> failed,
                     const std::vector<std::string>& command = {"xdg-open"});

}  // namespace platform::desktop
