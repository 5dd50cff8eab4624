#include "platform/desktop/testing/x11_clipboard_owner.h"

#include <stdexcept>

#include "platform/desktop/testing/child_process.h"

namespace platform::desktop::testing {

std::unique_ptr<X11ClipboardOwner> X11ClipboardOwner::silent(const char* selection) {
  return std::unique_ptr<X11ClipboardOwner>(new X11ClipboardOwner({"silent", selection}));
}

std::unique_ptr<X11ClipboardOwner> X11ClipboardOwner::withFormats(std::size_t count,
                                                                  const Text& text) {
  return std::unique_ptr<X11ClipboardOwner>(
      new X11ClipboardOwner({"formats", std::to_string(count), text.bytes, text.target,
                             text.listedLast ? "last" : "first"}));
}

std::unique_ptr<X11ClipboardOwner> X11ClipboardOwner::clipboardManager() {
  return std::unique_ptr<X11ClipboardOwner>(new X11ClipboardOwner({"manager"}));
}

std::unique_ptr<X11ClipboardOwner> X11ClipboardOwner::withLargeData(std::size_t size) {
  return std::unique_ptr<X11ClipboardOwner>(new X11ClipboardOwner({"large", std::to_string(size)}));
}

X11ClipboardOwner::X11ClipboardOwner(std::vector<std::string> arguments) {
  arguments.insert(arguments.begin(), {SAYL_TEST_X11_CLIPBOARD_OWNER_PATH, "{fd}"});
  process_ = std::make_unique<ChildProcess>(std::move(arguments), 3);
  if (process_->readLine() != "ready") {
    throw std::runtime_error("the clipboard owner did not take the clipboard");
  }
}

X11ClipboardOwner::~X11ClipboardOwner() = default;

pid_t X11ClipboardOwner::pid() const { return process_->pid(); }

}  // namespace platform::desktop::testing
