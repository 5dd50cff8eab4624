#include "platform/files/read_file.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>

#include "platform/files/file_descriptor.h"

namespace platform::files {
namespace {

constexpr std::size_t kChunkSize = 64 * 1024;

std::optional<std::string> failed(std::error_code& error, int code) {
  error.assign(code, std::system_category());
  return std::nullopt;
}

}  // namespace

std::optional<std::string> readWholeFile(const std::filesystem::path& path,
                                         std::error_code& error) {
  error.clear();
  const FileDescriptor file(::open(path.c_str(), O_RDONLY | O_CLOEXEC));
  if (file.get() < 0) return failed(error, errno);

  std::string contents;
  struct stat status {};
  if (::fstat(file.get(), &status) == 0 && status.st_size > 0) {
    // One byte more than the file holds, so the read that finds its end needs no new buffer.
    contents.reserve(static_cast<std::size_t>(status.st_size) + 1);
  }
  for (;;) {
    const std::size_t filled = contents.size();
    const std::size_t room =
        contents.capacity() > filled ? contents.capacity() - filled : kChunkSize;
    contents.resize(filled + room);
    const ssize_t count = ::read(file.get(), contents.data() + filled, room);
    const int readError = errno;
    contents.resize(filled + static_cast<std::size_t>(std::max<ssize_t>(count, 0)));
    if (count == 0) return contents;
    if (count < 0 && readError != EINTR) return failed(error, readError);
  }
}

std::optional<std::string> readWholeFile(const std::filesystem::path& path) {
  std::error_code ignored;
  return readWholeFile(path, ignored);
}

}  // namespace platform::files
