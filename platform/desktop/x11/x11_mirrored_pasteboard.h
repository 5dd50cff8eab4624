#pragma once

#include <memory>
#include <string>

#include "platform/desktop/pasteboard.h"

namespace platform::desktop {

class X11SelectionProbe;

// A clipboard that the X11 applications reach through a selection another client owns on their X
// server: in a Wayland session XWayland's window manager takes the X selection over for the
// compositor's clipboard. Everything goes to the clipboard it wraps; a write is served once that
// clipboard serves it and, on the X server, the owner changed and the X11 application with the
// focus caught up with it (X11SelectionProbe), so that an X11 window gets its paste keys only
// then. A connection to the X server that was lost (XWayland ended) is opened again at the next
// write; while none can be, there is no X11 window to wait for, and the clipboard's word alone
// counts. Main thread only.
class X11MirroredPasteboard : public Pasteboard {
 public:
  // `clipboard` mirrored as `selection` ("CLIPBOARD", "PRIMARY") on the X server DISPLAY names;
  // `clipboard` as it is where no X server answers.
  static std::unique_ptr<Pasteboard> wrap(std::unique_ptr<Pasteboard> clipboard,
                                          const char* selection);
  ~X11MirroredPasteboard() override;

  std::int64_t changeCount() override { return clipboard_->changeCount(); }
  using Pasteboard::contents;
  PasteboardContents contents(Deadline deadline) override { return clipboard_->contents(deadline); }
  std::optional<std::string> string() override { return clipboard_->string(); }
  bool serves(std::string_view text) override;
  bool textTaken() override { return clipboard_->textTaken(); }
  void handOver() override { clipboard_->handOver(); }
  void clearContents() override;
  void setString(std::string_view text) override;
  void writeItems(const std::vector<PasteboardItem>& items) override;

 private:
  X11MirroredPasteboard(std::unique_ptr<Pasteboard> clipboard, std::string selection,
                        std::unique_ptr<X11SelectionProbe> probe);

  void beforeWrite();
  void afterWrite();

  std::unique_ptr<Pasteboard> clipboard_;
  std::string selection_;
  // None while no X server answers.
  std::unique_ptr<X11SelectionProbe> probe_;
};

}  // namespace platform::desktop
