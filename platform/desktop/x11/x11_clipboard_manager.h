#pragma once

#include <chrono>
#include <functional>

struct _XDisplay;

namespace platform::desktop {

// The X server's clipboard manager, the client that owns CLIPBOARD_MANAGER: asked to save the
// clipboard (SAVE_TARGETS), it reads every type from the clipboard's owner and offers it itself
// once that owner has gone, as applications ask it to before they exit. Main thread only.
class X11ClipboardManager {
 public:
  static constexpr std::chrono::seconds kPatience{3};

  // Asks the manager on the server of `sameServerAs` to save the clipboard that this process owns,
  // and waits for its word that it did, running `letEventsRun` meanwhile (the owner answers the
  // manager's reads from its event loop), `patience` at most. False where no manager runs, where
  // it refused, or where it did not answer in time.
  static bool saveClipboard(_XDisplay* sameServerAs, const std::function<void()>& letEventsRun,
                            std::chrono::milliseconds patience = kPatience);
};

}  // namespace platform::desktop
