#include "app/audio/private_temporary_folder.h"

#include <gtest/gtest.h>

#include <stdlib.h>
#include <sys/stat.h>

#include <optional>
#include <string>

#include "platform/files/atomic_file.h"
#include "platform/testing/temporary_folder.h"

namespace sayl {
namespace {

namespace fs = std::filesystem;

// Sets environment variables for one test and restores them afterwards.
class ScopedEnvironment {
 public:
  void set(const char* name, const std::optional<std::string>& value) {
    const char* old = std::getenv(name);
    saved_.push_back({name, old ? std::optional<std::string>(old) : std::nullopt});
    if (value) {
      ::setenv(name, value->c_str(), 1);
    } else {
      ::unsetenv(name);
    }
  }
  ~ScopedEnvironment() {
    for (auto it = saved_.rbegin(); it != saved_.rend(); ++it) {
      if (it->second) {
        ::setenv(it->first, it->second->c_str(), 1);
      } else {
        ::unsetenv(it->first);
      }
    }
  }

 private:
  std::vector<std::pair<const char*, std::optional<std::string>>> saved_;
};

unsigned modeOf(const fs::path& path) {
  struct stat info {};
  return ::lstat(path.c_str(), &info) == 0 ? info.st_mode & 0777 : 0;
}

TEST(PrivateTemporaryFolderTest, LivesInTheRuntimeFolderWithModeOwnerOnly) {
  platform::testing::TemporaryFolder runtime;
  ScopedEnvironment environment;
  environment.set("XDG_RUNTIME_DIR", runtime.path().string());
  const auto folder = privateTemporaryFolder();
  EXPECT_EQ(folder, runtime.path() / "sayl");
  EXPECT_EQ(modeOf(folder), 0700u);
}

TEST(PrivateTemporaryFolderTest, FallsBackToTheCacheFolderWithoutARuntimeFolder) {
  platform::testing::TemporaryFolder cache;
  ScopedEnvironment environment;
  environment.set("XDG_RUNTIME_DIR", std::nullopt);
  environment.set("XDG_CACHE_HOME", cache.path().string());
  const auto folder = privateTemporaryFolder();
  EXPECT_EQ(folder, cache.path() / "sayl" / "tmp");
  EXPECT_EQ(modeOf(folder), 0700u);
  EXPECT_EQ(modeOf(cache.path() / "sayl"), 0700u);
}

TEST(PrivateTemporaryFolderTest, WiderModeOfAnExistingFolderIsNarrowed) {
  platform::testing::TemporaryFolder runtime;
  ScopedEnvironment environment;
  environment.set("XDG_RUNTIME_DIR", runtime.path().string());
  fs::create_directory(runtime.path() / "sayl");
  ::chmod((runtime.path() / "sayl").c_str(), 0777);
  privateTemporaryFolder();
  EXPECT_EQ(modeOf(runtime.path() / "sayl"), 0700u);
}

TEST(PrivateTemporaryFolderTest, PlantedLinkIsRefused) {
  platform::testing::TemporaryFolder runtime;
  platform::testing::TemporaryFolder elsewhere;
  ScopedEnvironment environment;
  environment.set("XDG_RUNTIME_DIR", runtime.path().string());
  fs::create_directory_symlink(elsewhere.path(), runtime.path() / "sayl");
  EXPECT_THROW(privateTemporaryFolder(), platform::files::FileError);
}

}  // namespace
}  // namespace sayl
