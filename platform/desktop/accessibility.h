#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace platform::desktop {

// Why a text could not be put into the focused element.
enum class TextInsertionFailure {
  focusedElementNotFound,
  elementDoesNotSupportTextEditing,
  failedToInsertText,
};

// What came of pasting through the focused application's "Edit" menu.
struct MenuPasteOutcome {
  // The "Paste" item was found enabled and activated.
  bool activated = false;
  // Set when talking to the accessibility service failed (as opposed to the application simply
  // having no such item, or the item being disabled).
  std::optional<std::string> error;
};

// The assistive-technology view of other applications (AT-SPI on Linux). Calls block for as
// long as the other application takes to answer (bounded by the service's own time limit).
class Accessibility {
 public:
  virtual ~Accessibility() = default;

  // Replaces the selection of the focused text element with `text` (inserts it at the caret
  // when nothing is selected). None on success.
  virtual std::optional<TextInsertionFailure> replaceFocusedSelection(std::string_view text) = 0;

  // Activates the focused application's menu item "Paste" of its "Edit" menu; where "Edit" holds
  // a submenu "Paste", that submenu's item "Paste" is taken first.
  virtual MenuPasteOutcome pasteViaMenuItem() = 0;
};

}  // namespace platform::desktop
