#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "platform/desktop/pasteboard.h"

namespace sayl {

// A selection as it was before a paste, every item with every type, to be put back.
struct PasteboardSnapshot {
  std::vector<platform::desktop::PasteboardItem> items;

  friend bool operator==(const PasteboardSnapshot&, const PasteboardSnapshot&) = default;
};

// A selection (the clipboard, or the primary selection) lent to the pastes: each puts its
// transcript there and the user gets back what they had, unless something new came there
// meanwhile. A paste that follows another before the selection came back finds that paste's
// transcript there; what comes back is what the user had before the first. What the owner did not
// give in time is left out of what comes back; where it gave nothing at all, the transcript stays
// there rather than an empty selection, and the log says why. Main thread only.
class PasteboardLoan {
 public:
  // `name` ("clipboard", "primary selection") for the log.
  PasteboardLoan(platform::desktop::Pasteboard& pasteboard, std::string name)
      : pasteboard_(pasteboard), name_(std::move(name)) {}

  // Saves what the selection holds, read by `deadline`, and puts `text` there as its only
  // content, for paste `paste`. False, and the selection left as it is, where it holds more than a
  // read keeps: it could not come back whole.
  bool lend(std::uint64_t paste, const std::string& text,
            platform::desktop::Pasteboard::Deadline deadline);

  // Gives the user back what they had, if paste `paste` still holds the selection and it still
  // shows its transcript.
  void giveBack(std::uint64_t paste);

  // Gives back whatever paste holds the selection now, as giveBack() does.
  void giveBackAny();

  // Whether paste `paste` holds the selection, with something to give back.
  bool holds(std::uint64_t paste) const { return loan_ && loan_->paste == paste; }

  // Leaves paste `paste`'s transcript where it is, with nothing to give back.
  void end(std::uint64_t paste);

 private:
  struct Loan {
    std::uint64_t paste = 0;
    std::string transcript;
    PasteboardSnapshot original;
    // False where the owner gave none of what it offered: nothing is put back then.
    bool restorable = true;
  };

  // What the selection held, as `found` read it, and whether it can come back.
  Loan saved(std::uint64_t paste, const std::string& text,
             platform::desktop::PasteboardContents found) const;

  platform::desktop::Pasteboard& pasteboard_;
  std::string name_;
  std::optional<Loan> loan_;
};

}  // namespace sayl
