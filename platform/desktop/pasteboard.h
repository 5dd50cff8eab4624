#pragma once

#include <chrono>
#include <cstddef>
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

// What one read of the clipboard found.
struct PasteboardContents {
  std::vector<PasteboardItem> items;
  // The plain text among them, as string() reads it; none when it offers no text.
  std::optional<std::string> text;
  // The types the owner offers that it did not give within the read's bound, in its order: left
  // out of the items.
  std::vector<std::string> unanswered;
  // How many types more it offers that the bound left no time to ask for, nor to learn the names
  // of (an X11 owner lists its types by number): left out too.
  std::size_t unnamed = 0;
  // The types the owner gives more of than a read keeps (64 MiB), left out too: the content
  // cannot come back whole.
  std::vector<std::string> tooLarge;

  friend bool operator==(const PasteboardContents&, const PasteboardContents&) = default;
};

// One read of the clipboard, whatever the number of types its owner offers, holds the thread at
// most this long. The owner's list of types and its text come first, wherever the text is in the
// list, and may take the whole bound; an owner that does not give another type within
// kPasteboardTypePatience is not waited for further, and the read goes on with the next type. A
// hung application, or one that offers thousands of types, then costs a paste a few tenths of a
// second, not a frozen desktop, and a busy machine leaves the user their text.
inline constexpr std::chrono::milliseconds kPasteboardReadLimit{300};
inline constexpr std::chrono::milliseconds kPasteboardTypePatience{100};

// The desktop's clipboard (the CLIPBOARD selection on X11), or its primary selection (PRIMARY),
// which X11 terminals paste from. Main thread only.
class Pasteboard {
 public:
  using Deadline = std::chrono::steady_clock::time_point;

  virtual ~Pasteboard() = default;

  // Grows by at least one with every change of the clipboard's content, by this process or any
  // other; never goes back.
  virtual std::int64_t changeCount() = 0;

  // The items with every type and its data, read within kPasteboardReadLimit (the text before the
  // other types) and kept in the owner's order; a type whose data cannot be read then is left
  // out, and named among the unanswered (or counted among the unnamed). The selection's
  // meta-types (isSelectionMetaType) are never asked for. The Linux clipboard holds one item at
  // most, so the list is empty or has one element.
  // A caller that reads several selections for one paste gives them one `deadline`, so that a
  // hung owner of each costs it the bound once.
  virtual PasteboardContents contents(Deadline deadline) = 0;
  PasteboardContents contents() {
    return contents(std::chrono::steady_clock::now() + kPasteboardReadLimit);
  }
  std::vector<PasteboardItem> items() { return contents().items; }

  // The plain text on the clipboard, read within kPasteboardReadLimit; none when it offers no
  // text, or gives none in time.
  virtual std::optional<std::string> string() = 0;

  // Whether another application asking for the content now is given `text`: the desktop holds the
  // claim that put it here, and the owner answers. A write may need some turns of the event loop
  // before it is served (the caller lets the loop run and asks again); a claim the desktop refused,
  // or another owner's content, never reads as served. By default, what string() reads.
  virtual bool serves(std::string_view text) { return string() == text; }

  // Whether another application was given the text of what this process last wrote here, since
  // that write: on an X server, the window with the focus (any other client, where no window is
  // named as focused) asked this process, the owner, for a form of text and was answered; on
  // Wayland, the compositor asked for it. This process's own reads never count. False where the
  // desktop tells nothing of it.
  virtual bool textTaken() { return false; }

  // Before the process ends: hands what it owns here to the desktop's clipboard manager, where
  // one runs and the desktop has a way to (an X server's CLIPBOARD_MANAGER); may run the event
  // loop meanwhile, a few seconds at most. Elsewhere what the process owns goes with it.
  virtual void handOver() {}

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
