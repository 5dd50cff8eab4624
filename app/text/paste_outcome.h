#pragma once

#include <string_view>

namespace sayl {

// How the delivery of a transcript into another application ended.
enum class PasteOutcome {
  // The application with the focus was made to paste it: its paste keys, its Edit menu, its text
  // field, or the text typed into it.
  pasted,
  // Nothing could reach the window with the focus; the transcript is on the clipboard for the
  // user to paste there.
  onClipboard,
  // Neither pasted nor on the clipboard: the desktop refused the clipboard too.
  notDelivered,
};

// "pasted", "onClipboard", "notDelivered", for a log line.
constexpr std::string_view pasteOutcomeName(PasteOutcome outcome) {
  switch (outcome) {
    case PasteOutcome::pasted:
      return "pasted";
    case PasteOutcome::onClipboard:
      return "onClipboard";
    case PasteOutcome::notDelivered:
      return "notDelivered";
  }
  return "notDelivered";
}

}  // namespace sayl
