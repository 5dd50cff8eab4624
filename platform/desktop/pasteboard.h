#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace platform::desktop {

// The type identifier of plain UTF-8 text on the clipboard.
inline constexpr std::string_view kPlainTextType = "text/plain";

// One representation of a clipboard item: a MIME type and its bytes.
struct PasteboardEntry {
  std::string type;
  std::vector<std::uint8_t> data;

  friend bool operator==(const PasteboardEntry&, const PasteboardEntry&) = default;
};

// One clipboard item with every type it offers, in the order the owner offers them.
struct PasteboardItem {
  std::vector<PasteboardEntry> entries;

  friend bool operator==(const PasteboardItem&, const PasteboardItem&) = default;
};

// The desktop's clipboard (the CLIPBOARD selection on X11), or its primary selection (PRIMARY),
// which X11 terminals paste from. Main thread only.
class Pasteboard {
 public:
  virtual ~Pasteboard() = default;

  // Grows by at least one with every change of the clipboard's content, by this process or any
  // other; never goes back.
  virtual std::int64_t changeCount() = 0;

  // The items with every type and its data; a type whose data cannot be read is left out. The
  // Linux clipboard holds one item at most, so the list is empty or has one element.
  virtual std::vector<PasteboardItem> items() = 0;

  // The plain text on the clipboard; none when it offers no text.
  virtual std::optional<std::string> string() = 0;

  // Whether another application asking for the content now is given `text`: the desktop holds the
  // claim that put it here, and the owner answers. A write may need some turns of the event loop
  // before it is served (the caller lets the loop run and asks again); a claim the desktop refused,
  // or another owner's content, never reads as served. By default, what string() reads.
  virtual bool serves(std::string_view text) { return string() == text; }

  // Empties the clipboard.
  virtual void clearContents() = 0;

  // Replaces the content with `text` as its only (plain text) content, with no moment in between
  // when the clipboard has no owner.
  virtual void setString(std::string_view text) = 0;

  // Replaces the content with `items`. The Linux clipboard holds one item, so the entries of
  // several items are merged into one, the first item's entry winning for a type offered twice.
  // No items (or items without entries) leave the clipboard empty.
  virtual void writeItems(const std::vector<PasteboardItem>& items) = 0;
};

}  // namespace platform::desktop
