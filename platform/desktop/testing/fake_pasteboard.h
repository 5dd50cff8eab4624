#pragma once

#include "platform/desktop/pasteboard.h"

namespace platform::desktop::testing {

// An in-memory clipboard that, unlike the Linux one, keeps several items, so tests can check
// that callers keep their order. Its writes may be served only some asks later, as an owner
// answers others from its event loop, or never, as where the desktop refuses the claim.
class FakePasteboard : public Pasteboard {
 public:
  std::int64_t changeCount() override { return changeCount_; }
  PasteboardContents contents() override;
  std::optional<std::string> string() override;
  bool serves(std::string_view text) override;
  void clearContents() override;
  void setString(std::string_view text) override;
  void writeItems(const std::vector<PasteboardItem>& items) override;

  // Another application copies `text`.
  void copyFromElsewhere(std::string_view text);
  // Another application puts these items on the clipboard.
  void setItems(std::vector<PasteboardItem> items);

  // Each later write is served only from the `asks`-th call of serves() after it on.
  void setServedAfterAsks(int asks) { servedAfterAsks_ = asks; }
  // The desktop refuses this process's claims from now on: its writes leave the content another
  // application put there.
  void setRefusesClaims(bool refuses) { refusesClaims_ = refuses; }
  // The present owner offers these types too and never gives them: a read names them unanswered,
  // and counts `unnamed` more it had no time to name (until the next write or copy).
  void setUnansweredTypes(std::vector<std::string> types, std::size_t unnamed = 0) {
    unanswered_ = std::move(types);
    unnamed_ = unnamed;
  }
  // Whether the last write is served now, without counting as an ask.
  bool served() const { return !refusesClaims_ && asksSinceWrite_ >= servedAfterAsks_; }

 private:
  void wrote();

  std::vector<PasteboardItem> items_;
  std::vector<std::string> unanswered_;
  std::size_t unnamed_ = 0;
  std::int64_t changeCount_ = 0;
  int servedAfterAsks_ = 0;
  int asksSinceWrite_ = 0;
  bool refusesClaims_ = false;
};

}  // namespace platform::desktop::testing
