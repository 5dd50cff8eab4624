#include "platform/files/atomic_file.h"

#include <sys/stat.h>

#include <cstring>
#include <filesystem>
#include <fstream>
#include <random>
#include <sstream>
#include <string>
#include <vector>

#include <gtest/gtest.h>

namespace platform::files {
namespace {

namespace fs = std::filesystem;

class AtomicFileTest : public ::testing::Test {
 protected:
  void SetUp() override {
    folder_ =
        fs::temp_directory_path() / ("sayl-atomic-file-" + std::to_string(std::random_device{}()));
    fs::create_directories(folder_);
  }
  void TearDown() override { fs::remove_all(folder_); }

  static std::string contentsOf(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    std::stringstream buffer;
    buffer << in.rdbuf();
    return buffer.str();
  }

  static mode_t modeOf(const fs::path& path) {
    struct stat status {};
    EXPECT_EQ(::stat(path.c_str(), &status), 0);
    return status.st_mode & 07777;
  }

  std::vector<fs::path> entries() const {
    std::vector<fs::path> found;
    for (const auto& entry : fs::recursive_directory_iterator(folder_)) found.push_back(entry);
    return found;
  }

  fs::path folder_;
};

TEST_F(AtomicFileTest, NewFileInMissingFoldersIsPrivateAndComplete) {
  const fs::path target = folder_ / "a" / "b" / "settings.json";
  const std::string contents("{\"x\":1}\n\0tail", 13);

  writeFileAtomically(target, contents);

  EXPECT_EQ(contentsOf(target), contents);
  EXPECT_EQ(modeOf(target), 0600u);
}

TEST_F(AtomicFileTest, ReplacingKeepsThePermissionsAndLeavesNoTemporaryFile) {
  const fs::path target = folder_ / "settings.json";
  writeFileAtomically(target, "old contents that are longer");
  ASSERT_EQ(::chmod(target.c_str(), 0640), 0);

  writeFileAtomically(target, "new");

  EXPECT_EQ(contentsOf(target), "new");
  EXPECT_EQ(modeOf(target), 0640u);
  EXPECT_EQ(entries(), std::vector<fs::path>{target});
}

TEST_F(AtomicFileTest, EmptyContentsMakeAnEmptyFile) {
  const fs::path target = folder_ / "empty";
  writeFileAtomically(target, "");
  EXPECT_TRUE(fs::is_regular_file(target));
  EXPECT_EQ(fs::file_size(target), 0u);
}

TEST_F(AtomicFileTest, FailedReplaceThrowsWithThePathAndReasonAndRemovesTheTemporaryFile) {
  const fs::path target = folder_ / "occupied";
  fs::create_directory(target);
  fs::create_directory(target / "inside");

  try {
    writeFileAtomically(target, "contents");
    FAIL() << "expected a FileError";
  } catch (const FileError& error) {
    EXPECT_EQ(error.kind(), FileErrorKind::io);
    EXPECT_NE(std::string(error.what()).find(target.string()), std::string::npos) << error.what();
    EXPECT_NE(std::string(error.what()).find(std::strerror(EISDIR)), std::string::npos)
        << error.what();
  }
  EXPECT_EQ(entries().size(), 2u);
}

TEST_F(AtomicFileTest, AFileInPlaceOfAFolderIsReported) {
  const fs::path blocker = folder_ / "blocker";
  writeFileAtomically(blocker, "not a folder");
  const fs::path target = blocker / "settings.json";

  try {
    writeFileAtomically(target, "contents");
    FAIL() << "expected a FileError";
  } catch (const FileError& error) {
    EXPECT_NE(std::string(error.what()).find(target.string()), std::string::npos) << error.what();
  }
  EXPECT_EQ(contentsOf(blocker), "not a folder");
}

}  // namespace
}  // namespace platform::files
