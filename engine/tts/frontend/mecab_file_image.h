#pragma once

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <memory>
#include <span>
#include <string>

namespace corvane {

// The bytes of one dictionary file, read-only, for as long as any holder keeps the image. The
// file is mapped where the system allows it, so a large lexicon costs no copy and no read at
// open; where mapping fails (an empty file, a file system without mapping, a file whose size the
// system does not know) it is read whole instead. The downloader replaces files by rename, so a
// mapped image never sees its file change under it.
class MecabFileImage {
 public:
  // Throws std::filesystem::filesystem_error when the file cannot be opened or read.
  static std::shared_ptr<const MecabFileImage> open(const std::filesystem::path& file);

  MecabFileImage(const MecabFileImage&) = delete;
  MecabFileImage& operator=(const MecabFileImage&) = delete;
  ~MecabFileImage();

  std::span<const std::uint8_t> bytes() const { return {data_, size_}; }
  bool isMapped() const { return mapping_ != nullptr; }

 private:
  MecabFileImage() = default;

  void* mapping_ = nullptr;
  std::string contents_;
  const std::uint8_t* data_ = nullptr;
  std::size_t size_ = 0;
};

}  // namespace corvane
