#pragma once

#include "platform/desktop/pasteboard.h"

namespace platform::desktop::testing {

// An in-memory clipboard that, unlike the Linux one, keeps several items, so tests can check
// that callers keep their order. Its writes may be served only some asks later, as an owner
// answers others from its event loop, or never, as where the desktop refuses the claim.
class FakePasteboard : public Pasteboard {
 public:
  std::int64_t changeCount() override { return changeCount_; }
  using Pasteboard::contents;
  PasteboardContents contents(Deadline deadline) override;
  std::optional<std::string> string() override;
  bool serves(std::string_view text) override;
  bool textTaken() override { return textTaken_; }
  void handOver() override { ++handOvers_; }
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
  // The application with the focus asks for the text of this process's last write, as a window
  // does at its paste keys: nothing is taken from another application's content.
  void takeText() { textTaken_ = ownWrite_; }
  // How many times handOver() was called.
  int handOvers() const { return handOvers_; }
  // The deadline the last read was given.
  std::optional<Deadline> lastReadDeadline() const { return lastReadDeadline_; }
  // The present owner offers these types too, each larger than a read keeps (until the next
  // write or copy).
  void setTooLargeTypes(std::vector<std::string> types) { tooLarge_ = std::move(types); }
  // Whether the last write is served now, without counting as an ask.
  bool served() const { return !refusesClaims_ && asksSinceWrite_ >= servedAfterAsks_; }

 private:
  void wrote();

  std::vector<PasteboardItem> items_;
  std::vector<std::string> unanswered_;
  std::vector<std::string> tooLarge_;
  std::size_t unnamed_ = 0;
  std::int64_t changeCount_ = 0;
  int servedAfterAsks_ = 0;
  int asksSinceWrite_ = 0;
  bool refusesClaims_ = false;
  bool ownWrite_ = false;
  bool textTaken_ = false;
  int handOvers_ = 0;
  std::optional<Deadline> lastReadDeadline_;
};

}  // namespace platform::desktop::testing
