#include "platform/desktop/x11/x11_mirrored_pasteboard.h"

#include <utility>

#include "platform/desktop/x11/x11_selection_probe.h"
#include "platform/log/app_subsystem.h"
#include "platform/log/logger.h"

namespace platform::desktop {
namespace {

const log::Logger& mirrorLogger() {
  static const log::Logger instance(std::string(log::kAppSubsystem), "Pasteboard");
  return instance;
}

}  // namespace

std::unique_ptr<Pasteboard> X11MirroredPasteboard::wrap(std::unique_ptr<Pasteboard> clipboard,
                                                        const char* selection) {
  std::unique_ptr<X11SelectionProbe> probe = X11SelectionProbe::open(nullptr, selection);
  if (!probe) return clipboard;
  return std::unique_ptr<Pasteboard>(
      new X11MirroredPasteboard(std::move(clipboard), selection, std::move(probe)));
}

X11MirroredPasteboard::X11MirroredPasteboard(std::unique_ptr<Pasteboard> clipboard,
                                             std::string selection,
                                             std::unique_ptr<X11SelectionProbe> probe)
    : clipboard_(std::move(clipboard)),
      selection_(std::move(selection)),
      probe_(std::move(probe)) {}

X11MirroredPasteboard::~X11MirroredPasteboard() = default;

bool X11MirroredPasteboard::serves(std::string_view text) {
  return clipboard_->serves(text) && (!probe_ || probe_->answered());
}

void X11MirroredPasteboard::clearContents() {
  beforeWrite();
  clipboard_->clearContents();
  afterWrite();
}

void X11MirroredPasteboard::setString(std::string_view text) {
  beforeWrite();
  clipboard_->setString(text);
  afterWrite();
}

void X11MirroredPasteboard::writeItems(const std::vector<PasteboardItem>& items) {
  beforeWrite();
  clipboard_->writeItems(items);
  afterWrite();
}

void X11MirroredPasteboard::beforeWrite() {
  // A round trip: it finds a connection that was lost since.
  if (probe_) probe_->forgetOwnerChanges();
  if (!probe_ || probe_->isBroken()) {
    // XWayland ended and may have come back (a compositor starts it anew): its windows are
    // waited for again on a new connection; where none can be made, there are none to wait for.
    const bool lost = probe_ != nullptr;
    probe_ = X11SelectionProbe::open(nullptr, selection_.c_str());
    if (lost) {
      mirrorLogger().notice(probe_ ? "The X server's connection was lost; it was opened again"
                                   : "The X server's connection was lost; its windows are no "
                                     "longer waited for");
    }
    if (probe_) probe_->forgetOwnerChanges();
  }
}

void X11MirroredPasteboard::afterWrite() {
  if (probe_) probe_->ask(true);
}

}  // namespace platform::desktop
