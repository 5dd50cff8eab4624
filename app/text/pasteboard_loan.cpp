#include "app/text/pasteboard_loan.h"

#include <algorithm>
#include <utility>

#include "platform/log/app_subsystem.h"
#include "platform/log/logger.h"

namespace sayl {
namespace {

const platform::log::Logger& loanLogger() {
  static const platform::log::Logger instance(std::string(platform::log::kAppSubsystem),
                                              "PasteService");
  return instance;
}

// A few of the types another application did not give, for a log line: no more than three of
// those it named, each cut short and with anything but printable ASCII shown as "?".
std::string someOf(const std::vector<std::string>& types, std::size_t unnamed) {
  constexpr std::size_t kShown = 3;
  constexpr std::size_t kLongest = 64;
  if (types.empty()) return "types whose names there was no time to learn";
  std::string text;
  for (std::size_t index = 0; index < std::min(types.size(), kShown); ++index) {
    if (index > 0) text += ", ";
    for (const char character : types[index].substr(0, kLongest)) {
      text += character >= ' ' && character <= '~' ? character : '?';
    }
  }
  if (types.size() + unnamed > kShown) text += ", ...";
  return text;
}

}  // namespace

bool PasteboardLoan::lend(std::uint64_t paste, const std::string& text,
                          platform::desktop::Pasteboard::Deadline deadline) {
  platform::desktop::PasteboardContents found = pasteboard_.contents(deadline);
  if (!found.tooLarge.empty()) {
    loanLogger().notice(
        "The %{public}s holds more than can be kept to give back (%{public}s); it is left as it "
        "is",
        name_, someOf(found.tooLarge, 0));
    return false;
  }
  if (loan_ && found.text == loan_->transcript) {
    loan_->paste = paste;
    loan_->transcript = text;
  } else {
    loan_ = saved(paste, text, std::move(found));
  }
  // Replaced, not cleared first: an application that looks at an ownerless moment turns its paste
  // off until it hears of an owner again.
  pasteboard_.setString(text);
  return true;
}

PasteboardLoan::Loan PasteboardLoan::saved(std::uint64_t paste, const std::string& text,
                                           platform::desktop::PasteboardContents found) const {
  const std::size_t missed = found.unanswered.size() + found.unnamed;
  const bool restorable = !found.items.empty() || missed == 0;
  if (!restorable) {
    loanLogger().notice(
        "Nothing of the %{public}s could be read in time (its owner did not give %{public}s); the "
        "transcript stays there after the paste",
        name_, someOf(found.unanswered, found.unnamed));
  } else if (missed > 0) {
    loanLogger().notice(
        "%ld of the %{public}s's types could not be read in time (%{public}s); the others come "
        "back after the paste",
        static_cast<long>(missed), name_, someOf(found.unanswered, found.unnamed));
  }
  return Loan{paste, text, PasteboardSnapshot{std::move(found.items)}, restorable};
}

void PasteboardLoan::giveBack(std::uint64_t paste) {
  // A later paste took the selection over, with the original: its give-back puts it back.
  if (!loan_ || loan_->paste != paste) return;
  const Loan loan = std::move(*std::exchange(loan_, std::nullopt));
  if (!loan.restorable) return;
  // Something new there since (the user copied or selected): leave it.
  if (pasteboard_.string() != loan.transcript) return;
  // In one write: an owner that lets go first leaves the clipboard empty for a moment, and an
  // application looking then takes the paste away from the user.
  pasteboard_.writeItems(loan.original.items);
}

void PasteboardLoan::giveBackAny() {
  if (loan_) giveBack(loan_->paste);
}

void PasteboardLoan::end(std::uint64_t paste) {
  if (loan_ && loan_->paste == paste) loan_.reset();
}

}  // namespace sayl
