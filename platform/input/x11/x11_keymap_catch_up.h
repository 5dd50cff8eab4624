#pragma once

#include <chrono>

namespace platform::input::x11 {

// An X11 application reads each key by the keymap it holds when it handles the key, and it
// fetches the keymap again, as the server has it then, when it handles the news of a change:
// keys typed before a change that gives their code another character can be read as that
// character. So a code keeps its character until typing has paused this long, by when the
// application is taken to have read the keys typed on it.
inline constexpr std::chrono::milliseconds kKeymapCatchUp{1000};

}  // namespace platform::input::x11
