#pragma once

#include "platform/desktop/pasteboard.h"

namespace platform::desktop::testing {

// An in-memory clipboard that, unlike the Linux one, keeps several items, so tests can check
// that callers keep their order.
class FakePasteboard : public Pasteboard {
 public:
  std::int64_t changeCount() override { return changeCount_; }
  std::vector<PasteboardItem> items() override { return items_; }
  std::optional<std::string> string() override;
  void clearContents() override;
  void setString(std::string_view text) override;
  void writeItems(const std::vector<PasteboardItem>& items) override;

  // Another application copies `text`.
  void copyFromElsewhere(std::string_view text) { setString(text); }
  // Another application puts these items on the clipboard.
  void setItems(std::vector<PasteboardItem> items);

 private:
  std::vector<PasteboardItem> items_;
  std::int64_t changeCount_ = 0;
};

}  // namespace platform::desktop::testing
