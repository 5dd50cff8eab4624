// The header repair of a recording left behind by a crash: the file may hold anything.
#include <fcntl.h>
#include <sys/mman.h>
#include <unistd.h>

#include <cstring>
#include <optional>
#include <string>

#include "app/recording/wav_header_repair.h"
#include "fuzz/fuzz_support.h"
#include "platform/files/file_descriptor.h"

namespace {

std::uint32_t littleEndian32At(int fd, std::uint64_t offset) {
  unsigned char bytes[4] = {};
  sayl::fuzz::require(::pread(fd, bytes, 4, static_cast<off_t>(offset)) == 4,
                      "a repaired size field can be read back");
  return std::uint32_t{bytes[0]} | std::uint32_t{bytes[1]} << 8 | std::uint32_t{bytes[2]} << 16 |
         std::uint32_t{bytes[3]} << 24;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const platform::files::FileDescriptor file(::memfd_create("recording", MFD_CLOEXEC));
  sayl::fuzz::require(file.get() >= 0, "a memory file can be made");
  sayl::fuzz::require(::write(file.get(), data, size) == static_cast<ssize_t>(size),
                      "the input can be written");
  const std::optional<std::uint64_t> dataStart = sayl::findWavDataChunk(file.get());
  if (dataStart) sayl::fuzz::require(*dataStart <= size, "the data chunk starts inside the file");

  const std::string path = "/proc/self/fd/" + std::to_string(file.get());
  const std::optional<std::uint32_t> repaired = sayl::repairWavHeader(path);
  if (!repaired) return 0;
  // The header now counts the whole samples on disk, and the same chunk is found again.
  sayl::fuzz::require(dataStart.has_value() && sayl::findWavDataChunk(file.get()) == dataStart,
                      "the repaired file has the same data chunk");
  sayl::fuzz::require(
      *repaired % 4 == 0 && *dataStart + *repaired <= size && size - (*dataStart + *repaired) < 4,
      "the data size counts every whole sample on disk");
  sayl::fuzz::require(littleEndian32At(file.get(), *dataStart - 4) == *repaired,
                      "the data chunk's size is written");
  sayl::fuzz::require(littleEndian32At(file.get(), 4) == *dataStart + *repaired - 8,
                      "the RIFF size is written");
  return 0;
}
