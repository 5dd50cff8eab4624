#include "platform/wayland/keymap_file.h"

#include <sys/mman.h>
#include <sys/stat.h>

#include <cstring>

namespace platform::wayland {

std::optional<std::string> readKeymapFile(int fd, std::uint32_t announcedSize) {
  if (announcedSize == 0 || announcedSize > kMaxKeymapBytes) return std::nullopt;
  struct stat file {};
  if (fstat(fd, &file) != 0 || !S_ISREG(file.st_mode) ||
      file.st_size < static_cast<off_t>(announcedSize)) {
    return std::nullopt;
  }
  void* mapped = mmap(nullptr, announcedSize, PROT_READ, MAP_PRIVATE, fd, 0);
  if (mapped == MAP_FAILED) return std::nullopt;
  const char* text = static_cast<const char*>(mapped);
  // The text ends at its terminating zero, which the size includes.
  std::string keymap(text, strnlen(text, announcedSize));
  munmap(mapped, announcedSize);
  return keymap;
}

}  // namespace platform::wayland
