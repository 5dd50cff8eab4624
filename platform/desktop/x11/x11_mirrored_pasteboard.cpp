#include "platform/desktop/x11/x11_mirrored_pasteboard.h"

#include <utility>

#include "platform/desktop/x11/x11_selection_probe.h"

namespace platform::desktop {

std::unique_ptr<Pasteboard> X11MirroredPasteboard::wrap(std::unique_ptr<Pasteboard> clipboard,
                                                        const char* selection) {
  std::unique_ptr<X11SelectionProbe> probe = X11SelectionProbe::open(nullptr, selection);
  if (!probe) return clipboard;
  return std::unique_ptr<Pasteboard>(
      new X11MirroredPasteboard(std::move(clipboard), std::move(probe)));
}

X11MirroredPasteboard::X11MirroredPasteboard(std::unique_ptr<Pasteboard> clipboard,
                                             std::unique_ptr<X11SelectionProbe> probe)
    : clipboard_(std::move(clipboard)), probe_(std::move(probe)) {}

X11MirroredPasteboard::~X11MirroredPasteboard() = default;

bool X11MirroredPasteboard::serves(std::string_view text) {
  return clipboard_->serves(text) && probe_->answered();
}

void X11MirroredPasteboard::clearContents() {
  clipboard_->clearContents();
  probe_->ask(true);
}

void X11MirroredPasteboard::setString(std::string_view text) {
  clipboard_->setString(text);
  probe_->ask(true);
}

void X11MirroredPasteboard::writeItems(const std::vector<PasteboardItem>& items) {
  clipboard_->writeItems(items);
  probe_->ask(true);
}

}  // namespace platform::desktop
