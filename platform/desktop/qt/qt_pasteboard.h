#pragma once

#include <memory>

#include "platform/desktop/pasteboard.h"

class QClipboard;
class QObject;

namespace platform::desktop {

// The clipboard through QClipboard (the X server's CLIPBOARD selection on xcb, the compositor's
// on Wayland), or the primary selection. Qt reports every change of owner, which counts as a
// change here, as does each of our own writes. Needs a QGuiApplication; main thread only.
class QtPasteboard : public Pasteboard {
 public:
  QtPasteboard();
  ~QtPasteboard() override;

  // The primary selection (the X server's PRIMARY on xcb: what a middle click or Shift+Insert
  // pastes into an X11 terminal); none where Qt has none to set.
  static std::unique_ptr<QtPasteboard> primarySelection();

  std::int64_t changeCount() override { return changeCount_; }
  std::vector<PasteboardItem> items() override;
  std::optional<std::string> string() override;
  void clearContents() override;
  void setString(std::string_view text) override;
  void writeItems(const std::vector<PasteboardItem>& items) override;

 private:
  explicit QtPasteboard(bool primary);

  QClipboard* clipboard_;
  bool primary_;
  std::unique_ptr<QObject> context_;
  std::int64_t changeCount_ = 0;
  // Set while we write, so that Qt's report of our own change is not counted twice.
  bool writing_ = false;
};

}  // namespace platform::desktop
