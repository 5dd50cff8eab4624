#pragma once

#include <cstdint>
#include <optional>
#include <string>

namespace platform::wayland {

// A keymap larger than this is not a keymap (the ones compositors send are tens of kilobytes).
inline constexpr std::uint32_t kMaxKeymapBytes = 4 * 1024 * 1024;

// The XKB text of a keymap the compositor handed over as a file of `announcedSize` bytes (its
// terminating zero included). The file is mapped only as far as it really reaches: a mapping
// read past a file's end kills the process (SIGBUS), so a file shorter than announced, an empty
// one or one past kMaxKeymapBytes gives none. Does not close `fd`.
std::optional<std::string> readKeymapFile(int fd, std::uint32_t announcedSize);

}  // namespace platform::wayland
