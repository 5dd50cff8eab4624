#include "platform/files/read_file.h"

#include <cerrno>
#include <filesystem>
#include <fstream>
#include <string>

#include <gtest/gtest.h>

#include "platform/testing/temporary_folder.h"

namespace platform::files {
namespace {

namespace fs = std::filesystem;

class ReadFileTest : public ::testing::Test {
 protected:
  fs::path write(const std::string& name, const std::string& contents) {
    const fs::path path = folder_.path() / name;
    std::ofstream(path, std::ios::binary) << contents;
    return path;
  }

  platform::testing::TemporaryFolder folder_;
};

TEST_F(ReadFileTest, ReadsEveryByteOfFilesSmallAndLarge) {
  std::string large(200'000, '\0');
  for (std::size_t index = 0; index < large.size(); ++index) {
    large[index] = static_cast<char>(index * 7 % 256);
  }
  for (const std::string& contents : {std::string("{\"x\":1}\n\0tail", 13), large}) {
    std::error_code error = std::make_error_code(std::errc::io_error);
    EXPECT_EQ(readWholeFile(write("file", contents), error), contents);
    EXPECT_FALSE(error);
  }
}

TEST_F(ReadFileTest, AnEmptyFileIsAnEmptyTextNotAFailure) {
  EXPECT_EQ(readWholeFile(write("empty", "")), std::string());
}

TEST_F(ReadFileTest, ReadsFilesWhoseSizeIsNotKnownAhead) {
  const std::optional<std::string> status = readWholeFile("/proc/self/status");
  ASSERT_TRUE(status.has_value());
  EXPECT_NE(status->find("Pid:"), std::string::npos);
}

TEST_F(ReadFileTest, WhatCannotBeReadIsNoneWithTheSystemsReason) {
  struct Case {
    fs::path path;
    int reason;
  };
  for (const Case& c : {Case{folder_.path() / "missing", ENOENT}, Case{folder_.path(), EISDIR}}) {
    std::error_code error;
    EXPECT_EQ(readWholeFile(c.path, error), std::nullopt) << c.path;
    EXPECT_EQ(error.value(), c.reason) << c.path;
    EXPECT_EQ(readWholeFile(c.path), std::nullopt) << c.path;
  }
}

}  // namespace
}  // namespace platform::files
