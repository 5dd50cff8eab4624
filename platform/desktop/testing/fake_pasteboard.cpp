#include "platform/desktop/testing/fake_pasteboard.h"

namespace platform::desktop::testing {

std::optional<std::string> FakePasteboard::string() {
  for (const PasteboardItem& item : items_) {
    for (const PasteboardEntry& entry : item.entries) {
      if (entry.type == kPlainTextType) return std::string(entry.data.begin(), entry.data.end());
    }
  }
  return std::nullopt;
}

PasteboardContents FakePasteboard::contents(Deadline deadline) {
  lastReadDeadline_ = deadline;
  return {items_, string(), unanswered_, unnamed_, tooLarge_};
}

bool FakePasteboard::serves(std::string_view text) {
  ++asksSinceWrite_;
  return served() && string() == text;
}

void FakePasteboard::clearContents() {
  if (refusesClaims_) return;
  items_.clear();
  wrote();
}

void FakePasteboard::setString(std::string_view text) {
  if (refusesClaims_) return;
  items_ = {PasteboardItem{{PasteboardEntry{std::string(kPlainTextType),
                                            std::vector<std::uint8_t>(text.begin(), text.end())}}}};
  wrote();
}

void FakePasteboard::writeItems(const std::vector<PasteboardItem>& items) {
  if (refusesClaims_) return;
  items_.clear();
  for (const PasteboardItem& item : items) {
    if (!item.entries.empty()) items_.push_back(item);
  }
  wrote();
}

void FakePasteboard::copyFromElsewhere(std::string_view text) {
  ownWrite_ = false;
  textTaken_ = false;
  unanswered_.clear();
  tooLarge_.clear();
  unnamed_ = 0;
  items_ = {PasteboardItem{{PasteboardEntry{std::string(kPlainTextType),
                                            std::vector<std::uint8_t>(text.begin(), text.end())}}}};
  ++changeCount_;
}

void FakePasteboard::setItems(std::vector<PasteboardItem> items) {
  ownWrite_ = false;
  textTaken_ = false;
  unanswered_.clear();
  tooLarge_.clear();
  unnamed_ = 0;
  items_ = std::move(items);
  ++changeCount_;
}

void FakePasteboard::wrote() {
  ownWrite_ = true;
  textTaken_ = false;
  unanswered_.clear();
  tooLarge_.clear();
  unnamed_ = 0;
  ++changeCount_;
  asksSinceWrite_ = 0;
}

}  // namespace platform::desktop::testing
