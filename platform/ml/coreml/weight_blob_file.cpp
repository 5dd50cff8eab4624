#include "platform/ml/coreml/weight_blob_file.h"

#include <fcntl.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

#include "platform/ml/ml_model_error.h"
#include "platform/text/number_text.h"

namespace platform::ml::coreml {
namespace {

constexpr std::uint64_t kWeightBlobAlignment = 64;
constexpr std::uint32_t kWeightBlobSentinel = 0xDEADBEEF;
constexpr std::uint32_t kWeightFileVersion = 2;

template <typename T>
T littleEndianAt(std::span<const std::byte> bytes, std::size_t at) {
  T value = 0;
  for (std::size_t i = sizeof(T); i > 0; --i) {
    value = static_cast<T>((value << 8) |
                           static_cast<T>(std::to_integer<std::uint8_t>(bytes[at + i - 1])));
  }
  return value;
}

[[noreturn]] void failWeightFile(const std::string& origin, const std::string& what) {
  throw MLModelError(MLModelErrorKind::io, "Invalid weight file " + origin + ": " + what);
}

}  // namespace

WeightBlob findWeightBlob(std::span<const std::byte> file, std::uint64_t metadataOffset,
                          const std::string& origin) {
  if (file.size() < kWeightBlobAlignment) failWeightFile(origin, "shorter than its header");
  if (littleEndianAt<std::uint32_t>(file, 4) != kWeightFileVersion) {
    failWeightFile(origin, "not of format version 2");
  }
  if (metadataOffset < kWeightBlobAlignment || metadataOffset % kWeightBlobAlignment != 0 ||
      metadataOffset > file.size() - kWeightBlobAlignment) {
    failWeightFile(origin, "no blob at offset " + platform::text::integerText(metadataOffset));
  }
  const auto at = static_cast<std::size_t>(metadataOffset);
  if (littleEndianAt<std::uint32_t>(file, at) != kWeightBlobSentinel) {
    failWeightFile(origin,
                   "no blob metadata at offset " + platform::text::integerText(metadataOffset));
  }
  const auto type = littleEndianAt<std::uint32_t>(file, at + 4);
  const auto size = littleEndianAt<std::uint64_t>(file, at + 8);
  const auto offset = littleEndianAt<std::uint64_t>(file, at + 16);
  if (type < static_cast<std::uint32_t>(WeightBlobType::float16) ||
      type > static_cast<std::uint32_t>(WeightBlobType::uint32)) {
    failWeightFile(origin, "blob at offset " + platform::text::integerText(metadataOffset) +
                               " has unknown element type " + platform::text::integerText(type));
  }
  if (offset < metadataOffset + kWeightBlobAlignment || offset > file.size() ||
      size > file.size() - offset) {
    failWeightFile(origin, "blob at offset " + platform::text::integerText(metadataOffset) +
                               " reaches past the end of the file");
  }
  return {static_cast<WeightBlobType>(type),
          file.subspan(static_cast<std::size_t>(offset), static_cast<std::size_t>(size))};
}

std::shared_ptr<const WeightBlobFile> WeightBlobFile::open(const std::filesystem::path& path) {
  const std::string origin = path.string();
  const int descriptor = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
  if (descriptor < 0) {
    throw MLModelError(MLModelErrorKind::io,
                       "Cannot open the weight file " + origin + ": " + std::strerror(errno));
  }
  struct stat status {};
  if (::fstat(descriptor, &status) != 0 || !S_ISREG(status.st_mode)) {
    ::close(descriptor);
    throw MLModelError(MLModelErrorKind::io, "The weight file " + origin + " is not a file");
  }
  const auto size = static_cast<std::size_t>(status.st_size);
  if (size < kWeightBlobAlignment) {
    ::close(descriptor);
    failWeightFile(origin, "shorter than its header");
  }
  void* mapping = ::mmap(nullptr, size, PROT_READ, MAP_PRIVATE, descriptor, 0);
  ::close(descriptor);
  if (mapping == MAP_FAILED) {
    throw MLModelError(MLModelErrorKind::io,
                       "Cannot map the weight file " + origin + ": " + std::strerror(errno));
  }
  return std::shared_ptr<const WeightBlobFile>(
      new WeightBlobFile(static_cast<const std::byte*>(mapping), size, origin));
}

void WeightBlobFile::releaseResidentPages() const {
  // The mapping is private and never written, so dropping its pages loses nothing.
  ::madvise(const_cast<std::byte*>(data_), size_, MADV_DONTNEED);
}

WeightBlobFile::~WeightBlobFile() { ::munmap(const_cast<std::byte*>(data_), size_); }

}  // namespace platform::ml::coreml
