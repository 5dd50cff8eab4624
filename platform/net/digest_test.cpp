#include "platform/net/digest.h"

#include <gtest/gtest.h>

#include <array>
#include <cstdio>
#include <fstream>
#include <memory>
#include <string>

namespace platform::net {
namespace {

struct Vector {
  DigestAlgorithm algorithm;
  std::string message;
  const char* hex;
};

// Test vectors from FIPS 180-2 (and the empty message).
const Vector kVectors[] = {
    {DigestAlgorithm::sha256, "abc",
     "ba7816bf8f01cfea414140de5dae2223b00361a396177a9cb410ff61f20015ad"},
    {DigestAlgorithm::sha256, "",
     "e3b0c44298fc1c149afbf4c8996fb92427ae41e4649b934ca495991b7852b855"},
    {DigestAlgorithm::sha256, "abcdbcdecdefdefgefghfghighijhijkijkljklmklmnlmnomnopnopq",
     "248d6a61d20638b8e5c026930c3e6039a33ce45964ff2167f6ecedd419db06c1"},
    {DigestAlgorithm::sha256, std::string(1000000, 'a'),
     "cdc76e5c9914fb9281a1c7e284d73e67f1809a48a497200e046d39ccc7112cd0"},
    {DigestAlgorithm::sha1, "abc", "a9993e364706816aba3e25717850c26c9cd0d89d"},
    {DigestAlgorithm::sha1, "abcdbcdecdefdefgefghfghighijhijkijkljklmklmnlmnomnopnopq",
     "84983e441c3bd26ebaae4aa1f95129e5e54670f1"},
    {DigestAlgorithm::sha1, std::string(1000000, 'a'), "34aa973cd4c4daa4f61eeb2bdbad27316534016f"},
};

class DigestTest : public ::testing::Test {
 protected:
  void SetUp() override {
    const std::string pattern =
        (std::filesystem::temp_directory_path() / "sayl-digest-XXXXXX").string();
    std::string buffer = pattern;
    ASSERT_NE(mkdtemp(buffer.data()), nullptr);
    dir_ = buffer;
  }
  void TearDown() override { std::filesystem::remove_all(dir_); }

  std::filesystem::path write(const std::string& name, const std::string& content) {
    const auto path = dir_ / name;
    std::ofstream(path, std::ios::binary) << content;
    return path;
  }

  std::filesystem::path dir_;
};

TEST_F(DigestTest, MatchesFipsVectorsInOneAndInManyChunks) {
  for (const auto& v : kVectors) {
    Digest whole(v.algorithm);
    whole.update(v.message);
    EXPECT_EQ(hexString(whole.finish()), v.hex);

    Digest pieces(v.algorithm);
    for (std::size_t at = 0; at < v.message.size(); at += 7777) {
      pieces.update(std::string_view(v.message).substr(at, 7777));
    }
    EXPECT_EQ(hexString(pieces.finish()), v.hex);

    EXPECT_EQ(fileDigestHex(write("vector", v.message), v.algorithm), v.hex);
  }
}

TEST_F(DigestTest, GitBlobIdMatchesGitHashObject) {
  std::string content;
  for (int i = 0; i < 300000; ++i) content.push_back(static_cast<char>(i * 31 % 251));
  for (const std::string& text : {std::string(), std::string("hello\n"), content}) {
    const auto file = write("blob", text);
    const std::string command = "git hash-object '" + file.string() + "'";
    std::unique_ptr<FILE, int (*)(FILE*)> pipe(popen(command.c_str(), "r"), pclose);
    ASSERT_TRUE(pipe);
    std::array<char, 128> line{};
    ASSERT_NE(fgets(line.data(), line.size(), pipe.get()), nullptr);
    std::string expected(line.data());
    while (!expected.empty() && expected.back() == '\n') expected.pop_back();
    EXPECT_EQ(gitBlobIdHex(file), expected) << text.size();
  }
}

TEST_F(DigestTest, MissingFileThrowsFilesystemError) {
  EXPECT_THROW(fileDigestHex(dir_ / "absent", DigestAlgorithm::sha256),
               std::filesystem::filesystem_error);
}

TEST(HexStringTest, WritesTwoLowerCaseDigitsPerByte) {
  const std::uint8_t bytes[] = {0x00, 0x0f, 0xa0, 0xff};
  EXPECT_EQ(hexString(bytes), "000fa0ff");
  EXPECT_EQ(hexString({}), "");
}

}  // namespace
}  // namespace platform::net
