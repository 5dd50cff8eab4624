#include "app/text/text_target.h"

#include <string>
#include <vector>

#include "platform/desktop/workspace.h"

namespace sayl {

TextTarget textTargetOfFocusedWindow(platform::desktop::Workspace& workspace) {
  // Any of its names will do, since a user may have renamed a terminal's window class and left its
  // instance, or the program file under it.
  for (const std::string& name : workspace.focusedApplicationIdentifiers()) {
    if (isTerminalEmulator(name)) return {.terminal = true, .keys = pasteKeysFor(name)};
  }
  switch (workspace.focusedWindowPseudoTerminal()) {
    case platform::desktop::PseudoTerminalMaster::notHeld:
      return {};
    case platform::desktop::PseudoTerminalMaster::held:
    case platform::desktop::PseudoTerminalMaster::unseen:
      break;
  }
  return {.terminal = true, .keys = PasteKeys::shiftInsert, .keysKnown = false};
}

}  // namespace sayl
