#include "app/text/pasteboard_loan.h"

#include <utility>

namespace sayl {

void PasteboardLoan::lend(std::uint64_t paste, const std::string& text) {
  PasteboardSnapshot original;
  if (loan_ && pasteboard_.string() == loan_->transcript) {
    original = std::move(loan_->original);
  } else {
    original = snapshotPasteboard();
  }
  loan_ = Loan{paste, text, std::move(original)};
  // Replaced, not cleared first: an application that looks at an ownerless moment turns its paste
  // off until it hears of an owner again.
  pasteboard_.setString(text);
}

void PasteboardLoan::giveBack(std::uint64_t paste) {
  // A later paste took the selection over, with the original: its give-back puts it back.
  if (!loan_ || loan_->paste != paste) return;
  const Loan loan = std::move(*std::exchange(loan_, std::nullopt));
  // Something new there since (the user copied or selected): leave it.
  if (pasteboard_.string() != loan.transcript) return;
  restorePasteboard(loan.original);
}

void PasteboardLoan::end(std::uint64_t paste) {
  if (loan_ && loan_->paste == paste) loan_.reset();
}

PasteboardSnapshot PasteboardLoan::snapshotPasteboard() {
  return PasteboardSnapshot{pasteboard_.items()};
}

void PasteboardLoan::restorePasteboard(const PasteboardSnapshot& snapshot) {
  // In one write: an owner that lets go first leaves the clipboard empty for a moment, and an
  // application looking then takes the paste away from the user.
  pasteboard_.writeItems(snapshot.items);
}

}  // namespace sayl
