#include "engine/tts/frontend/mecab_file_image.h"

#include <fcntl.h>
#include <sys/mman.h>
#include <sys/stat.h>

#include <cerrno>
#include <system_error>

#include "platform/files/file_descriptor.h"
#include "platform/files/read_file.h"

namespace corvane {

std::shared_ptr<const MecabFileImage> MecabFileImage::open(const std::filesystem::path& file) {
  std::shared_ptr<MecabFileImage> image(new MecabFileImage());
  {
    const platform::files::FileDescriptor descriptor(::open(file.c_str(), O_RDONLY | O_CLOEXEC));
    if (descriptor.get() < 0) {
      throw std::filesystem::filesystem_error("Cannot open the dictionary file", file,
                                              std::error_code(errno, std::system_category()));
    }
    struct stat status {};
    if (::fstat(descriptor.get(), &status) == 0 && S_ISREG(status.st_mode) && status.st_size > 0) {
      const auto size = static_cast<std::size_t>(status.st_size);
      void* mapping = ::mmap(nullptr, size, PROT_READ, MAP_PRIVATE, descriptor.get(), 0);
      if (mapping != MAP_FAILED) {
        image->mapping_ = mapping;
        image->data_ = static_cast<const std::uint8_t*>(mapping);
        image->size_ = size;
        return image;
      }
    }
  }
  std::error_code error;
  auto contents = platform::files::readWholeFile(file, error);
  if (!contents) {
    throw std::filesystem::filesystem_error("Cannot read the dictionary file", file, error);
  }
  image->contents_ = std::move(*contents);
  image->data_ = reinterpret_cast<const std::uint8_t*>(image->contents_.data());
  image->size_ = image->contents_.size();
  return image;
}

MecabFileImage::~MecabFileImage() {
  if (mapping_ != nullptr) ::munmap(mapping_, size_);
}

}  // namespace corvane
