#pragma once

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <memory>
#include <span>
#include <string>

namespace platform::ml::coreml {

// The element type a blob's metadata records.
enum class WeightBlobType : std::uint32_t {
  float16 = 1,
  float32 = 2,
  uint8 = 3,
  int8 = 4,
  bfloat16 = 5,
  int16 = 6,
  uint16 = 7,
  int4 = 8,
  uint1 = 9,
  uint2 = 10,
  uint4 = 11,
  uint3 = 12,
  uint6 = 13,
  int32 = 14,
  uint32 = 15,
};

struct WeightBlob {
  WeightBlobType type = WeightBlobType::float32;
  std::span<const std::byte> bytes;
};

// Finds the blob whose metadata starts at `metadataOffset` (the offset a program's weight
// reference names) in the bytes of a weight file: a 64-byte header (blob count, format version
// 2), then per blob 64-byte metadata (a sentinel, the element type, the data's size and offset)
// and the data. Every field is checked against the file before use. Throws MLModelError(io)
// naming `origin`.
WeightBlob findWeightBlob(std::span<const std::byte> file, std::uint64_t metadataOffset,
                          const std::string& origin);

// A weight file mapped read-only into memory for as long as the object lives; the tensors made
// from its blobs point into the mapping rather than copying the weights.
class WeightBlobFile {
 public:
  // Throws MLModelError(io) when the file cannot be opened, mapped, or is not a weight file.
  static std::shared_ptr<const WeightBlobFile> open(const std::filesystem::path& path);

  ~WeightBlobFile();
  WeightBlobFile(const WeightBlobFile&) = delete;
  WeightBlobFile& operator=(const WeightBlobFile&) = delete;

  std::span<const std::byte> bytes() const { return {data_, size_}; }
  // Hands the mapped pages back to the system. The mapping stays: a later read brings a page
  // back from the file, so this only costs time where the weights are still used in place.
  void releaseResidentPages() const;
  WeightBlob blob(std::uint64_t metadataOffset) const {
    return findWeightBlob(bytes(), metadataOffset, origin_);
  }

 private:
  WeightBlobFile(const std::byte* data, std::size_t size, std::string origin)
      : data_(data), size_(size), origin_(std::move(origin)) {}

  const std::byte* data_;
  std::size_t size_;
  std::string origin_;
};

}  // namespace platform::ml::coreml
