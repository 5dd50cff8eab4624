#include "platform/desktop/testing/fake_accessibility.h"

namespace platform::desktop::testing {

std::optional<TextInsertionFailure> FakeAccessibility::replaceFocusedSelection(
    std::string_view text) {
  ++insertionAttempts_;
  if (!failure_) inserted_.emplace_back(text);
  return failure_;
}

MenuPasteOutcome FakeAccessibility::pasteViaMenuItem() {
  ++menuPasteAttempts_;
  return menuOutcome_;
}

}  // namespace platform::desktop::testing
