#pragma once

#include <chrono>
#include <cstdint>
#include <memory>
#include <vector>

#include "platform/desktop/pasteboard.h"
#include "platform/desktop/x11/x11_selection_probe.h"

class QClipboard;
struct xcb_selection_request_event_t;
class QObject;

namespace platform::desktop {

class SelectionRequestFilter;
class X11SelectionSnapshot;

// The clipboard through QClipboard (the X server's CLIPBOARD selection on xcb, the compositor's
// on Wayland), or the primary selection. Qt reports every change of owner, which counts as a
// change here, as does each of our own writes. On an X server a write is served once the server
// names one of this process's windows as the owner and the owner has answered another client's
// request for its TARGETS: the X server refuses a claim stamped earlier than the selection's last
// change, and an owner answers only from its event loop. Another application's content is read
// there by an X11SelectionSnapshot within kPasteboardReadLimit, its text first, under the names
// Qt gives its types (the text forms are "text/plain"), so that what was read is written back as
// it was offered. Qt answers the other clients' requests for our content; a request for a form of
// text from the window with the focus (its client's) is what makes our text taken.
// Needs a QGuiApplication; main thread only.
class QtPasteboard : public Pasteboard {
 public:
  // `patience`: how long the X11SelectionProbe waits for a step of the answers that make a write
  // served.
  explicit QtPasteboard(std::chrono::milliseconds patience = X11SelectionProbe::kPatience);
  ~QtPasteboard() override;

  // The primary selection (the X server's PRIMARY on xcb: what a middle click or Shift+Insert
  // pastes into an X11 terminal); none where Qt has none to set.
  static std::unique_ptr<QtPasteboard> primarySelection(
      std::chrono::milliseconds patience = X11SelectionProbe::kPatience);

  std::int64_t changeCount() override { return changeCount_; }
  using Pasteboard::contents;
  PasteboardContents contents(Deadline deadline) override;
  std::optional<std::string> string() override;
  bool serves(std::string_view text) override;
  bool textTaken() override { return textTaken_; }
  void handOver() override;
  void clearContents() override;
  void setString(std::string_view text) override;
  void writeItems(const std::vector<PasteboardItem>& items) override;

 private:
  QtPasteboard(bool primary, std::chrono::milliseconds patience);

  // After each write: asks the selection anew, as another application would.
  void wrote();
  // Whether the X server names a window of this process's connection as the owner.
  bool ownedHere();
  // What Qt holds: our own content, or another's where Qt alone can read it.
  PasteboardContents heldByQt();
  // An X client's request for our content, before Qt answers it: true where it was answered here.
  bool requested(const xcb_selection_request_event_t& request);
  void refuse(const xcb_selection_request_event_t& request);

  QClipboard* clipboard_;
  bool primary_;
  std::unique_ptr<QObject> context_;
  std::int64_t changeCount_ = 0;
  // Set while we write, so that Qt's report of our own change is not counted twice.
  bool writing_ = false;
  // On an X server: the probe, and the range of resource ids of Qt's connection there.
  std::unique_ptr<X11SelectionProbe> probe_;
  std::unique_ptr<X11SelectionSnapshot> snapshot_;
  std::uint32_t resourceBase_ = 0;
  std::uint32_t resourceMask_ = 0;
  // The selection's atom, and those of the forms of text a client may ask for.
  std::uint32_t selectionAtom_ = 0;
  std::vector<std::uint32_t> textTargets_;
  std::unique_ptr<SelectionRequestFilter> requests_;
  bool textTaken_ = false;
};

}  // namespace platform::desktop
