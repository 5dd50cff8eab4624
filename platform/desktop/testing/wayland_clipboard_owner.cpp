#include "platform/desktop/testing/wayland_clipboard_owner.h"

#include <stdexcept>

#include "platform/desktop/testing/child_process.h"

namespace platform::desktop::testing {

WaylandClipboardOwner::WaylandClipboardOwner(const std::string& text,
                                             const std::vector<std::string>& silentTypes,
                                             const std::vector<std::string>& types) {
  std::vector<std::string> arguments{SAYL_TEST_WAYLAND_CLIPBOARD_OWNER_PATH, "{fd}", text};
  for (const std::string& type : silentTypes) arguments.push_back("silent:" + type);
  for (const std::string& type : types) arguments.push_back(type);
  process_ = std::make_unique<ChildProcess>(std::move(arguments), 3);
  if (process_->readLine() != "ready") {
    throw std::runtime_error("the Wayland clipboard owner did not take the clipboard");
  }
}

WaylandClipboardOwner::~WaylandClipboardOwner() = default;

}  // namespace platform::desktop::testing
