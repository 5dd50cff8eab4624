#include "engine/tts/chatterbox/safetensors_file.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <cstring>
#include <fstream>
#include <string>
#include <vector>

#include "engine/tts/chatterbox/chatterbox_error.h"
#include "platform/json/json.h"
#include "platform/testing/temporary_folder.h"

namespace corvane {
namespace safetensors_file_test {
namespace {

using platform::testing::TemporaryFolder;

std::string lengthPrefix(std::uint64_t length) {
  std::string bytes(8, '\0');
  for (int index = 0; index < 8; ++index) bytes[index] = static_cast<char>(length >> (8 * index));
  return bytes;
}

// A file of a header and `dataBytes` bytes of data 0, 1, 2, ...
std::string fileWithHeader(const std::string& header, std::size_t dataBytes = 16) {
  std::string bytes = lengthPrefix(header.size()) + header;
  for (std::size_t index = 0; index < dataBytes; ++index) bytes += static_cast<char>(index);
  return bytes;
}

std::filesystem::path writeFile(const TemporaryFolder& folder, const std::string& bytes) {
  const std::filesystem::path path = folder / "voice.safetensors";
  std::ofstream(path, std::ios::binary)
      .write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
  return path;
}

std::string malformedText(const std::filesystem::path& path, const std::string& name,
                          void (*read)(const SafetensorsFile&, const std::string&)) {
  try {
    read(SafetensorsFile::open(path), name);
  } catch (const ChatterboxError& error) {
    EXPECT_EQ(error.kind(), ChatterboxErrorKind::malformedAsset);
    return error.what();
  }
  return "no error";
}

template <typename T>
std::vector<T> rawFile(const std::filesystem::path& path) {
  std::ifstream stream(path, std::ios::binary);
  std::vector<char> bytes((std::istreambuf_iterator<char>(stream)), {});
  std::vector<T> values(bytes.size() / sizeof(T));
  std::memcpy(values.data(), bytes.data(), values.size() * sizeof(T));
  return values;
}

std::vector<std::uint32_t> bitsOf(const std::vector<float>& values) {
  std::vector<std::uint32_t> bits(values.size());
  std::memcpy(bits.data(), values.data(), values.size() * sizeof(float));
  return bits;
}

TEST(SafetensorsFileTest, ReadsNumpysTensorsBitForBit) {
  const std::filesystem::path fixtures = SAYL_CHATTERBOX_SAFETENSORS_FIXTURES;
  const SafetensorsFile file = SafetensorsFile::open(fixtures / "values.safetensors");
  EXPECT_EQ(file.entries().size(), 3u);
  EXPECT_EQ(bitsOf(file.floats("f16")), bitsOf(rawFile<float>(fixtures / "f16_as_f32.bin")));
  EXPECT_EQ(bitsOf(file.floats("f32")), bitsOf(rawFile<float>(fixtures / "f32.bin")));
  EXPECT_EQ(file.int32s("i32"), rawFile<std::int32_t>(fixtures / "i32.bin"));
  const ChatterboxTable table = file.table("f32");
  EXPECT_EQ(table.rows, 2);
  EXPECT_EQ(table.cols, 4);
}

struct HeaderCase {
  const char* name;
  std::string bytes;
  std::string message;  // after the malformed-asset prefix
};

TEST(SafetensorsFileTest, RefusesHostileHeaders) {
  const std::string entry = R"("dtype":"F32","shape":[1])";
  const std::vector<HeaderCase> cases = {
      {"seven bytes", std::string(7, '\0'), "voice.safetensors: truncated header"},
      {"length beyond the file", lengthPrefix(9) + "{}", "voice.safetensors: bad JSON header"},
      {"length 2^63-1", lengthPrefix(0x7fffffffffffffffULL) + "{}",
       "voice.safetensors: bad JSON header"},
      {"length 2^64-1 is negative", lengthPrefix(0xffffffffffffffffULL) + "{}",
       "voice.safetensors: bad JSON header"},
      {"header an array", fileWithHeader("[1, 2]"), "voice.safetensors: bad JSON header"},
      {"header a string", fileWithHeader(R"("text")"), "voice.safetensors: bad JSON header"},
      {"tensor not an object", fileWithHeader(R"({"a":[0,4]})"), "voice.safetensors: entry a"},
      {"dtype not a string", fileWithHeader(R"({"a":{"dtype":5,"shape":[],"data_offsets":[0,4]}})"),
       "voice.safetensors: entry a"},
      {"shape -1", fileWithHeader(R"({"a":{"dtype":"F32","shape":[-1],"data_offsets":[0,4]}})"),
       "voice.safetensors: entry a"},
      {"shape fractional",
       fileWithHeader(R"({"a":{"dtype":"F32","shape":[1.5],"data_offsets":[0,4]}})"),
       "voice.safetensors: entry a"},
      {"shape beyond int64",
       fileWithHeader(
           R"({"a":{"dtype":"F32","shape":[18446744073709551615],"data_offsets":[0,4]}})"),
       "voice.safetensors: entry a"},
      {"offset beyond int64",
       fileWithHeader(R"({"a":{)" + entry + R"(,"data_offsets":[0,9223372036854775808]}})"),
       "voice.safetensors: entry a"},
      {"offset negative", fileWithHeader(R"({"a":{)" + entry + R"(,"data_offsets":[-4,4]}})"),
       "voice.safetensors: entry a"},
      {"offset with exponent", fileWithHeader(R"({"a":{)" + entry + R"(,"data_offsets":[0,4e0]}})"),
       "voice.safetensors: entry a"},
      {"begin after end", fileWithHeader(R"({"a":{)" + entry + R"(,"data_offsets":[6,5]}})"),
       "voice.safetensors: entry a"},
      {"end past the data", fileWithHeader(R"({"a":{)" + entry + R"(,"data_offsets":[0,17]}})"),
       "voice.safetensors: entry a"},
      {"three offsets", fileWithHeader(R"({"a":{)" + entry + R"(,"data_offsets":[0,4,8]}})"),
       "voice.safetensors: entry a"},
      {"no shape", fileWithHeader(R"({"a":{"dtype":"F32","data_offsets":[0,4]}})"),
       "voice.safetensors: entry a"},
      {"second member bad",
       fileWithHeader(R"({"a":{)" + entry + R"(,"data_offsets":[0,4]},"b":{"dtype":"F32"}})"),
       "voice.safetensors: entry b"},
  };
  for (const HeaderCase& c : cases) {
    SCOPED_TRACE(c.name);
    TemporaryFolder folder;
    const auto path = writeFile(folder, c.bytes);
    EXPECT_EQ(malformedText(path, "a", [](const SafetensorsFile&, const std::string&) {}),
              "Chatterbox asset is malformed: " + c.message);
  }
}

TEST(SafetensorsFileTest, EmptyHeaderIsTheJsonReadersError) {
  TemporaryFolder folder;
  const auto path = writeFile(folder, lengthPrefix(0));
  EXPECT_THROW(SafetensorsFile::open(path), platform::json::JsonError);
}

TEST(SafetensorsFileTest, AcceptsOddMetadataOverlapsAndAnEmptyDataSection) {
  TemporaryFolder folder;
  const std::string header =
      R"({"__metadata__":[1,"x"],"a":{"dtype":"F32","shape":[2],"data_offsets":[0,8]},)"
      R"("b":{"dtype":"F32","shape":[1],"data_offsets":[4,8],"extra":{}},)"
      R"("e":{"dtype":"F16","shape":[0],"data_offsets":[5,5]}})";
  const auto path = writeFile(folder, fileWithHeader(header));
  const SafetensorsFile file = SafetensorsFile::open(path);
  EXPECT_EQ(file.entries().size(), 3u);
  const std::vector<float> a = file.floats("a");
  EXPECT_EQ(bitsOf(file.floats("b")), bitsOf({a[1]}));
  EXPECT_TRUE(file.floats("e").empty());
  EXPECT_EQ(file.dataStart(), 8 + static_cast<std::int64_t>(header.size()));

  const auto empty = writeFile(
      folder, fileWithHeader(R"({"z":{"dtype":"F32","shape":[0],"data_offsets":[0,0]}})", 0));
  EXPECT_TRUE(SafetensorsFile::open(empty).floats("z").empty());
}

struct ReadCase {
  const char* name;
  const char* dtype;
  int byteCount;
  bool asIntegers;
  std::string message;  // empty: the read succeeds
  std::size_t count = 0;
};

TEST(SafetensorsFileTest, ChecksWidthAndTypeWhenReading) {
  const std::vector<ReadCase> cases = {
      {"6-byte F32", "F32", 6, false, "tensor 't': 6 bytes not 4-aligned"},
      {"6-byte F16", "F16", 6, false, "", 3},
      {"3-byte BF16", "BF16", 3, false, "tensor 't': 3 bytes not 2-aligned"},
      {"4-byte BF16", "BF16", 4, false, "tensor 't': unsupported dtype BF16"},
      {"F32 read as integers", "F32", 4, true, "tensor 't': expected I32, got F32"},
      {"6-byte I32", "I32", 6, true, "tensor 't': 6 bytes not 4-aligned"},
      {"8-byte I32", "I32", 8, true, "", 2},
  };
  for (const ReadCase& c : cases) {
    SCOPED_TRACE(c.name);
    TemporaryFolder folder;
    const std::string header = std::string(R"({"t":{"dtype":")") + c.dtype +
                               R"(","shape":[],"data_offsets":[1,)" +
                               std::to_string(1 + c.byteCount) + "]}}";
    const auto path = writeFile(folder, fileWithHeader(header));
    const SafetensorsFile file = SafetensorsFile::open(path);
    if (c.message.empty()) {
      EXPECT_EQ(c.asIntegers ? file.int32s("t").size() : file.floats("t").size(), c.count);
      continue;
    }
    const auto read = c.asIntegers
                          ? +[](const SafetensorsFile& f, const std::string& n) { f.int32s(n); }
                          : +[](const SafetensorsFile& f, const std::string& n) { f.floats(n); };
    EXPECT_EQ(malformedText(path, "t", read), "Chatterbox asset is malformed: " + c.message);
  }
  TemporaryFolder folder;
  const auto path = writeFile(folder, fileWithHeader("{}"));
  EXPECT_EQ(malformedText(path, "gone",
                          [](const SafetensorsFile& f, const std::string& n) { f.entry(n); }),
            "Chatterbox asset is malformed: missing tensor 'gone'");
}

struct TableCase {
  const char* shape;
  int byteCount;
  std::int64_t rows;
  std::int64_t cols;
  std::string message;  // empty: the table reads
};

TEST(SafetensorsFileTest, FoldsShapesIntoTables) {
  const std::vector<TableCase> cases = {
      {"[1,1,1]", 4, 1, 1, ""},
      {"[]", 4, 1, 1, ""},
      {"[4,0]", 0, 4, 0, ""},
      {"[1,1,2,2]", 16, 2, 2, ""},
      {"[2,1,2]", 16, 2, 2, ""},
      {"[1,4]", 16, 1, 4, ""},
      {"[3,2]", 16, 0, 0, "tensor 't' shape/data mismatch"},
      {"[4611686018427387904,4,1]", 16, 0, 0, "tensor 't': shape overflow"},
      {"[2,4611686018427387904]", 16, 0, 0, "tensor 't': shape overflow"},
  };
  for (const TableCase& c : cases) {
    SCOPED_TRACE(c.shape);
    TemporaryFolder folder;
    const std::string header = std::string(R"({"t":{"dtype":"F32","shape":)") + c.shape +
                               R"(,"data_offsets":[0,)" + std::to_string(c.byteCount) + "]}}";
    const auto path = writeFile(folder, fileWithHeader(header));
    if (!c.message.empty()) {
      EXPECT_EQ(malformedText(path, "t",
                              [](const SafetensorsFile& f, const std::string& n) { f.table(n); }),
                "Chatterbox asset is malformed: " + c.message);
      continue;
    }
    const ChatterboxTable table = SafetensorsFile::open(path).table("t");
    EXPECT_EQ(table.rows, c.rows);
    EXPECT_EQ(table.cols, c.cols);
    EXPECT_EQ(table.values.size(), static_cast<std::size_t>(c.byteCount / 4));
  }
}

}  // namespace
}  // namespace safetensors_file_test
}  // namespace corvane
