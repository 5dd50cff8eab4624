#pragma once

#include "app/text/paste_keys.h"

namespace platform::desktop {
class Workspace;
}

namespace sayl {

// What the window with the focus is to dictated text: whether it is a terminal, and which keys
// paste there. Typing, pasting, the rest of a live dictation left on the clipboard, and the notice
// that tells the user how to paste it all ask textTargetOfFocusedWindow(), so they never disagree.
struct TextTarget {
  // What reaches it keeps no line break or control character but the tab (dictatedText()): a
  // terminal, or a window that may be one.
  bool terminal = false;
  // The keys a paste sends there.
  PasteKeys keys = PasteKeys::controlV;
  // Whether those are the window's own keys. Where they cannot be known (a terminal of no name
  // Sayl knows, a program hosting a terminal panel, a window whose program cannot be seen) they
  // are Shift+Insert, which pastes the clipboard in a text field and the primary selection in a
  // terminal: with the transcript on both, it pastes into either. The user, who pastes from the
  // clipboard, is told of Ctrl+V and a terminal's Ctrl+Shift+V.
  bool keysKnown = true;

  friend bool operator==(const TextTarget&, const TextTarget&) = default;
};

// A terminal is known by what it is: its window's process, or one that process started, holds a
// pseudo-terminal's master open, whatever it is called. Its names (a window class, an application
// id, the program file) tell which keys paste in it; a window that goes by a terminal's name is
// taken for one too. What cannot be seen (a Wayland window, a window that names no process, a
// client of another machine or another user's process) may be a terminal, and is treated as one.
TextTarget textTargetOfFocusedWindow(platform::desktop::Workspace& workspace);

}  // namespace sayl
