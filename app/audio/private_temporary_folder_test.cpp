#include "app/audio/private_temporary_folder.h"

#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include <optional>
#include <ostream>
#include <string>

#include "platform/files/atomic_file.h"
#include "platform/testing/scoped_environment.h"
#include "platform/testing/temporary_folder.h"

namespace sayl {
namespace {

namespace fs = std::filesystem;

unsigned modeOf(const fs::path& path) {
  struct stat info {};
  return ::lstat(path.c_str(), &info) == 0 ? info.st_mode & 07777 : 0;
}

// What the session offers: its runtime folder and what is at "sayl" in it, and whether the
// temporary folder's and the cache's names for ours are free or squatted by a plain file.
struct FolderCase {
  const char* name;
  enum class Runtime { none, privateFolder, sharedFolder, link, oursWidened, oursALink } runtime;
  bool temporarySquatted = false;
  bool cacheSquatted = false;
  enum class Chosen { runtime, temporary, cache, none } chosen;
};

void PrintTo(const FolderCase& folderCase, std::ostream* out) { *out << folderCase.name; }

class PrivateTemporaryFolderTest : public ::testing::TestWithParam<FolderCase> {
 protected:
  void SetUp() override {
    using Runtime = FolderCase::Runtime;
    const FolderCase& c = GetParam();
    const fs::path runtimeName = root_ / "runtime";
    environment_.set("XDG_RUNTIME_DIR", c.runtime == Runtime::none
                                            ? std::nullopt
                                            : std::optional<std::string>(runtimeName.string()));
    environment_.set("TMPDIR", temporary().string());
    environment_.set("XDG_CACHE_HOME", cache().string());
    fs::create_directories(temporary());
    fs::create_directories(cache());
    switch (c.runtime) {
      case Runtime::none:
        break;
      case Runtime::privateFolder:
        fs::create_directory(runtimeName);
        fs::permissions(runtimeName, fs::perms(0700));
        break;
      case Runtime::oursWidened:
        fs::create_directories(runtimeName / "sayl");
        fs::permissions(runtimeName, fs::perms(0700));
        fs::permissions(runtimeName / "sayl", fs::perms(0777));
        break;
      case Runtime::oursALink:
        fs::create_directory(runtimeName);
        fs::permissions(runtimeName, fs::perms(0700));
        fs::create_directory(root_ / "elsewhere");
        fs::create_directory_symlink(root_ / "elsewhere", runtimeName / "sayl");
        break;
      case Runtime::sharedFolder:
        fs::create_directory(runtimeName);
        fs::permissions(runtimeName, fs::perms(01777));
        break;
      case Runtime::link:
        fs::create_directory(root_ / "elsewhere");
        fs::create_directory_symlink(root_ / "elsewhere", runtimeName);
        break;
    }
    if (c.temporarySquatted) platform::files::writeFileAtomically(shared(), "x");
    if (c.cacheSquatted) platform::files::writeFileAtomically(cache() / "sayl", "x");
  }

  fs::path runtime() const { return root_ / "runtime"; }
  fs::path temporary() const { return root_ / "tmp"; }
  fs::path shared() const { return temporary() / ("sayl-" + std::to_string(::geteuid())); }
  fs::path cache() const { return root_ / "cache"; }

  platform::testing::TemporaryFolder root_;
  platform::testing::ScopedEnvironment environment_;
};

// The recordings go where the instance lock goes, the runtime folder's "sayl" when that can be
// had, else the temporary folder's; the cache only where neither can; and a folder passed over is
// left as it was.
TEST_P(PrivateTemporaryFolderTest, IsTheSessionsFolderElseTheCacheAndChangesNothingPassedOver) {
  using Chosen = FolderCase::Chosen;
  const FolderCase& c = GetParam();
  const unsigned runtimeMode = modeOf(runtime());
  const unsigned oursMode = modeOf(runtime() / "sayl");
  std::optional<fs::path> folder;
  try {
    folder = privateTemporaryFolder();
  } catch (const platform::files::FileError& refusal) {
    EXPECT_EQ(c.chosen, Chosen::none) << refusal.what();
    EXPECT_EQ(std::string(refusal.what()),
              "No private folder for the recordings: Cannot use the folder " + runtime().string() +
                  ": not a folder; Cannot use the private folder " + shared().string() +
                  ": not a folder; Cannot use the folder " + (cache() / "sayl").string() +
                  ": not a folder");
  }
  switch (c.chosen) {
    case Chosen::runtime:
      EXPECT_EQ(folder, runtime() / "sayl");
      break;
    case Chosen::temporary:
      EXPECT_EQ(folder, shared());
      break;
    case Chosen::cache:
      EXPECT_EQ(folder, cache() / "sayl" / "tmp");
      break;
    case Chosen::none:
      EXPECT_EQ(folder, std::nullopt);
      break;
  }
  if (folder) {
    EXPECT_EQ(modeOf(*folder), 0700u);
  }
  EXPECT_EQ(modeOf(runtime()), runtimeMode);
  if (c.chosen != Chosen::runtime) {
    EXPECT_EQ(modeOf(runtime() / "sayl"), oursMode) << "a folder passed over was changed";
  }
  if (c.chosen != Chosen::cache && !c.cacheSquatted) {
    EXPECT_FALSE(fs::exists(cache() / "sayl")) << "the cache was used";
  }
}

using Runtime = FolderCase::Runtime;
using Chosen = FolderCase::Chosen;
INSTANTIATE_TEST_SUITE_P(
    Sessions, PrivateTemporaryFolderTest,
    ::testing::Values(
        FolderCase{"PrivateRuntimeFolder", Runtime::privateFolder, false, false, Chosen::runtime},
        FolderCase{"NoRuntimeFolder", Runtime::none, false, false, Chosen::temporary},
        FolderCase{"SharedRuntimeFolder", Runtime::sharedFolder, false, false, Chosen::temporary},
        FolderCase{"RuntimeFolderALink", Runtime::link, false, false, Chosen::temporary},
        FolderCase{"OursWidened", Runtime::oursWidened, false, false, Chosen::temporary},
        FolderCase{"OursALink", Runtime::oursALink, false, false, Chosen::temporary},
        FolderCase{"TemporaryFolderSquatted", Runtime::none, true, false, Chosen::cache},
        FolderCase{"NothingPrivate", Runtime::link, true, true, Chosen::none}),
    [](const ::testing::TestParamInfo<FolderCase>& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace sayl
