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

void FakePasteboard::clearContents() {
  items_.clear();
  ++changeCount_;
}

void FakePasteboard::setString(std::string_view text) {
  items_ = {PasteboardItem{{PasteboardEntry{std::string(kPlainTextType),
                                            std::vector<std::uint8_t>(text.begin(), text.end())}}}};
  ++changeCount_;
}

void FakePasteboard::writeItems(const std::vector<PasteboardItem>& items) {
  items_.clear();
  for (const PasteboardItem& item : items) {
    if (!item.entries.empty()) items_.push_back(item);
  }
  ++changeCount_;
}

void FakePasteboard::setItems(std::vector<PasteboardItem> items) {
  items_ = std::move(items);
  ++changeCount_;
}

}  // namespace platform::desktop::testing
