#pragma once

#include <cstdint>

namespace platform::desktop {

// What the system shows of the pseudo-terminals a process holds: a terminal emulator holds the
// master side of one for every shell it runs, whatever the emulator is called, and so does a
// program that hosts a terminal in its own window (an editor's terminal panel).
enum class PseudoTerminalMaster {
  // The process, or one it started, holds a master open.
  held,
  // Neither the process nor any it started holds one.
  notHeld,
  // The process cannot be looked into: gone, or another user's (the system shows nobody else
  // what it holds open).
  unseen,
};

// Whether the process `pid` of this machine, or one of its descendants, holds a pseudo-terminal's
// master open. A descendant that cannot be looked into (another user's, or one that asked to be
// left alone, as a browser's sandboxed parts do) counts as holding none.
PseudoTerminalMaster pseudoTerminalMaster(std::int32_t pid);

}  // namespace platform::desktop
