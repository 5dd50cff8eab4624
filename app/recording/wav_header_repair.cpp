#include "app/recording/wav_header_repair.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <array>
#include <cstring>
#include <limits>

#include "platform/files/file_descriptor.h"

namespace sayl {
namespace {

constexpr int kMaxChunkHeaders = 16;
constexpr std::uint64_t kRiffHeaderSize = 12;
constexpr std::uint64_t kChunkHeaderSize = 8;
constexpr std::uint64_t kSampleBytes = 4;

std::uint32_t readLittleEndian32(const unsigned char* bytes) {
  return std::uint32_t{bytes[0]} | std::uint32_t{bytes[1]} << 8 | std::uint32_t{bytes[2]} << 16 |
         std::uint32_t{bytes[3]} << 24;
}

std::array<unsigned char, 4> littleEndian32(std::uint32_t value) {
  return {static_cast<unsigned char>(value), static_cast<unsigned char>(value >> 8),
          static_cast<unsigned char>(value >> 16), static_cast<unsigned char>(value >> 24)};
}

// Reads exactly `size` bytes at `offset`; false on an error or a short read.
bool readAt(int fd, std::uint64_t offset, unsigned char* into, std::size_t size) {
  const ssize_t got = ::pread(fd, into, size, static_cast<off_t>(offset));
  return got == static_cast<ssize_t>(size);
}

bool writeAt(int fd, std::uint64_t offset, std::uint32_t value) {
  const auto bytes = littleEndian32(value);
  return ::pwrite(fd, bytes.data(), bytes.size(), static_cast<off_t>(offset)) ==
         static_cast<ssize_t>(bytes.size());
}

std::optional<std::uint64_t> fileSize(int fd) {
  const off_t end = ::lseek(fd, 0, SEEK_END);
  if (end < 0) return std::nullopt;
  return static_cast<std::uint64_t>(end);
}

}  // namespace

std::optional<std::uint64_t> findWavDataChunk(int fd) {
  const auto size = fileSize(fd);
  if (!size) return std::nullopt;

  std::array<unsigned char, kRiffHeaderSize> riff{};
  if (!readAt(fd, 0, riff.data(), riff.size())) return std::nullopt;
  if (std::memcmp(riff.data(), "RIFF", 4) != 0 || std::memcmp(riff.data() + 8, "WAVE", 4) != 0)
    return std::nullopt;

  std::uint64_t chunk = kRiffHeaderSize;
  for (int examined = 0; examined < kMaxChunkHeaders; ++examined) {
    if (chunk + kChunkHeaderSize > *size) return std::nullopt;
    std::array<unsigned char, kChunkHeaderSize> header{};
    if (!readAt(fd, chunk, header.data(), header.size())) return std::nullopt;
    if (std::memcmp(header.data(), "data", 4) == 0) return chunk + kChunkHeaderSize;
    const std::uint64_t payload = readLittleEndian32(header.data() + 4);
    chunk += kChunkHeaderSize + payload + (payload % 2);
  }
  return std::nullopt;
}

std::optional<std::uint32_t> repairWavHeader(const std::filesystem::path& recording) {
  // Every write below is checked, so the close at the end has nothing left to lose.
  // Only the user's own regular file, reached without a link, is a recording to repair: the
  // open waits for nothing a pipe or a device at the name would hold it on.
  const platform::files::FileDescriptor file(
      ::open(recording.c_str(), O_RDWR | O_NOFOLLOW | O_NONBLOCK | O_NOCTTY | O_CLOEXEC));
  if (file.get() < 0) return std::nullopt;
  struct stat info {};
  if (::fstat(file.get(), &info) != 0 || !S_ISREG(info.st_mode) || info.st_uid != ::geteuid()) {
    return std::nullopt;
  }

  const auto dataStart = findWavDataChunk(file.get());
  if (!dataStart) return std::nullopt;
  const auto size = fileSize(file.get());
  if (!size || *size <= *dataStart) return std::nullopt;

  const std::uint64_t dataSize = (*size - *dataStart) / kSampleBytes * kSampleBytes;
  if (*dataStart + dataSize > std::numeric_limits<std::uint32_t>::max()) return std::nullopt;

  if (!writeAt(file.get(), *dataStart - 4, static_cast<std::uint32_t>(dataSize)))
    return std::nullopt;
  if (!writeAt(file.get(), 4, static_cast<std::uint32_t>(*dataStart + dataSize - 8)))
    return std::nullopt;
  return static_cast<std::uint32_t>(dataSize);
}

}  // namespace sayl
