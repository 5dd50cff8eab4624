#include "platform/ml/coreml/weight_blob_file.h"

#include <gtest/gtest.h>

#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <functional>
#include <vector>

#include "platform/ml/ml_model_error.h"

namespace platform::ml::coreml {
namespace weight_blob_file_test {

using Bytes = std::vector<std::byte>;

void put(Bytes& bytes, std::size_t at, std::uint64_t value, std::size_t size) {
  if (bytes.size() < at + size) bytes.resize(at + size);
  for (std::size_t i = 0; i < size; ++i) {
    bytes[at + i] = static_cast<std::byte>((value >> (8 * i)) & 0xFF);
  }
}

// A weight file of the documented layout holding the given blobs: type and data each.
Bytes weightFile(const std::vector<std::pair<std::uint32_t, Bytes>>& blobs) {
  Bytes file(64);
  put(file, 0, blobs.size(), 4);
  put(file, 4, 2, 4);
  for (const auto& [type, data] : blobs) {
    const std::size_t at = file.size();
    put(file, at, 0xDEADBEEF, 4);
    put(file, at + 4, type, 4);
    put(file, at + 8, data.size(), 8);
    put(file, at + 16, at + 64, 8);
    file.resize(at + 64);
    file.insert(file.end(), data.begin(), data.end());
    file.resize((file.size() + 63) / 64 * 64);
  }
  return file;
}

TEST(WeightBlobFileTest, FindsEachBlobByItsMetadataOffset) {
  const Bytes halves{std::byte{0x00}, std::byte{0x3C}, std::byte{0x00}, std::byte{0xC0}};
  const Bytes bytes{std::byte{0x7F}, std::byte{0x80}, std::byte{0x01}};
  const Bytes file = weightFile({{1, halves}, {4, bytes}});
  const WeightBlob first = findWeightBlob(file, 64, "weight.bin");
  EXPECT_EQ(first.type, WeightBlobType::float16);
  EXPECT_EQ(Bytes(first.bytes.begin(), first.bytes.end()), halves);
  const WeightBlob second = findWeightBlob(file, 192, "weight.bin");
  EXPECT_EQ(second.type, WeightBlobType::int8);
  EXPECT_EQ(Bytes(second.bytes.begin(), second.bytes.end()), bytes);
}

TEST(WeightBlobFileTest, RefusesEveryFieldThatDoesNotFitTheFile) {
  const Bytes good = weightFile({{2, Bytes(8, std::byte{1})}});
  struct Hostile {
    const char* what;
    std::function<void(Bytes&)> spoil;
    std::uint64_t offset;
  };
  for (const Hostile& hostile : std::vector<Hostile>{
           {"short file", [](Bytes& f) { f.resize(40); }, 64},
           {"other version", [](Bytes& f) { put(f, 4, 1, 4); }, 64},
           {"offset inside the header", [](Bytes&) {}, 0},
           {"unaligned offset", [](Bytes&) {}, 65},
           {"offset past the end", [](Bytes&) {}, 1 << 20},
           {"offset near the top", [](Bytes&) {}, ~std::uint64_t{63}},
           {"no sentinel", [](Bytes& f) { put(f, 64, 0xDEADBEEE, 4); }, 64},
           {"unknown type", [](Bytes& f) { put(f, 68, 99, 4); }, 64},
           {"size past the end", [](Bytes& f) { put(f, 72, 1 << 20, 8); }, 64},
           {"size wrapping around", [](Bytes& f) { put(f, 72, ~std::uint64_t{0}, 8); }, 64},
           {"data over its own metadata", [](Bytes& f) { put(f, 80, 64, 8); }, 64},
           {"data past the end", [](Bytes& f) { put(f, 80, ~std::uint64_t{0} - 4, 8); }, 64},
       }) {
    Bytes file = good;
    hostile.spoil(file);
    try {
      findWeightBlob(file, hostile.offset, "weight.bin");
      ADD_FAILURE() << hostile.what << " was accepted";
    } catch (const MLModelError& error) {
      EXPECT_EQ(error.kind(), MLModelErrorKind::io) << hostile.what;
    }
  }
}

TEST(WeightBlobFileTest, MapsAFileAndReadsFromTheMapping) {
  const Bytes file = weightFile({{2, Bytes(8, std::byte{7})}});
  const auto path = std::filesystem::temp_directory_path() /
                    ("weight_blob_file_test_" + std::to_string(::getpid()) + ".bin");
  std::ofstream(path, std::ios::binary)
      .write(reinterpret_cast<const char*>(file.data()), static_cast<std::streamsize>(file.size()));
  const auto mapped = WeightBlobFile::open(path);
  std::filesystem::remove(path);
  EXPECT_EQ(mapped->blob(64).bytes.size(), 8U);
  EXPECT_EQ(mapped->blob(64).bytes[7], std::byte{7});
  EXPECT_THROW(WeightBlobFile::open(path), MLModelError);
}

}  // namespace weight_blob_file_test
}  // namespace platform::ml::coreml
