#include "engine/foundation/disk_backed_audio_sample_source.h"

#include <fcntl.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <system_error>

#include "engine/foundation/sample_copy_range.h"

namespace corvane {

// A read-only mapping of a whole file, unmapped when the last copy of the source goes.
class DiskBackedAudioSampleSource::Mapping {
 public:
  explicit Mapping(const std::filesystem::path& path) {
    const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NOFOLLOW);
    if (fd < 0) throw std::system_error(errno, std::generic_category(), "open " + path.string());
    struct stat status {};
    if (::fstat(fd, &status) != 0) {
      const int error = errno;
      ::close(fd);
      throw std::system_error(error, std::generic_category(), "stat " + path.string());
    }
    size_ = static_cast<std::size_t>(status.st_size);
    if (size_ > 0) {
      void* address = ::mmap(nullptr, size_, PROT_READ, MAP_PRIVATE, fd, 0);
      if (address == MAP_FAILED) {
        const int error = errno;
        ::close(fd);
        throw std::system_error(error, std::generic_category(), "mmap " + path.string());
      }
      data_ = address;
    }
    ::close(fd);
  }
  ~Mapping() {
    if (data_ != nullptr) ::munmap(data_, size_);
  }
  Mapping(const Mapping&) = delete;
  Mapping& operator=(const Mapping&) = delete;

  const void* data() const { return data_; }
  std::size_t size() const { return size_; }

 private:
  void* data_ = nullptr;
  std::size_t size_ = 0;
};

DiskBackedAudioSampleSource::DiskBackedAudioSampleSource(std::filesystem::path fileURL)
    : mappedData_(std::make_shared<const Mapping>(fileURL)),
      fileURL_(std::move(fileURL)),
      sampleCount_(static_cast<std::int64_t>(mappedData_->size() / floatStride)) {}

void DiskBackedAudioSampleSource::copySamples(std::span<float> destination, std::int64_t offset,
                                              std::int64_t count) const {
  const SampleCopyRange range =
      clampedSampleCopyRange(sampleCount_, destination.size(), offset, count);
  if (range.count == 0) return;
  const auto* bytes = static_cast<const char*>(mappedData_->data());
  std::memcpy(destination.data(), bytes + range.offset * static_cast<std::int64_t>(floatStride),
              static_cast<std::size_t>(range.count) * floatStride);
}

void DiskBackedAudioSampleSource::cleanup() const {
  std::error_code ignored;
  std::filesystem::remove(fileURL_, ignored);
  // The factory makes a private folder for each file; remove() leaves it when anything else is
  // inside, and a folder of another name is not ours to remove.
  const std::filesystem::path folder = fileURL_.parent_path();
  if (folder.filename().string().starts_with(privateFolderPrefix)) {
    std::filesystem::remove(folder, ignored);
  }
}

}  // namespace corvane
