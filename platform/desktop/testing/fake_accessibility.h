#pragma once

#include <string>
#include <vector>

#include "platform/desktop/accessibility.h"

namespace platform::desktop::testing {

// Answers what the test set (success at first) and records what it was asked.
class FakeAccessibility : public Accessibility {
 public:
  std::optional<TextInsertionFailure> replaceFocusedSelection(std::string_view text) override;
  MenuPasteOutcome pasteViaMenuItem() override;

  void setInsertionFailure(std::optional<TextInsertionFailure> failure) { failure_ = failure; }
  void setMenuPasteOutcome(MenuPasteOutcome outcome) { menuOutcome_ = std::move(outcome); }

  // Texts put into the focused element successfully.
  const std::vector<std::string>& insertedTexts() const { return inserted_; }
  int insertionAttempts() const { return insertionAttempts_; }
  int menuPasteAttempts() const { return menuPasteAttempts_; }

 private:
  std::optional<TextInsertionFailure> failure_;
  MenuPasteOutcome menuOutcome_{true, std::nullopt};
  std::vector<std::string> inserted_;
  int insertionAttempts_ = 0;
  int menuPasteAttempts_ = 0;
};

}  // namespace platform::desktop::testing
