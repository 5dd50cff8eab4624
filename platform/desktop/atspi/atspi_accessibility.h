#pragma once

#include <memory>

#include "platform/desktop/accessibility.h"

namespace platform::desktop {

// Other applications' text fields and menus through AT-SPI (libatspi, on the accessibility bus
// of the session). The focused application is the one whose window is active; this process's
// own windows are never searched (its main thread would have to answer its own calls).
//
// The calls run on a thread of their own while the calling thread keeps serving its Qt events
// (user input excluded): an application pasting from its Edit menu asks the clipboard's owner,
// often this process, for the text before it answers, and a blocked main thread would leave it
// waiting until both calls time out.
class AtspiAccessibility : public Accessibility {
 public:
  AtspiAccessibility();
  ~AtspiAccessibility() override;

  std::optional<TextInsertionFailure> replaceFocusedSelection(std::string_view text) override;
  MenuPasteOutcome pasteViaMenuItem() override;

 private:
  class Worker;

  std::unique_ptr<Worker> worker_;
};

}  // namespace platform::desktop
