#include "engine/models/partial_file_lock.h"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <atomic>
#include <future>
#include <string>
#include <system_error>
#include <utility>
#include <vector>

#include "engine/models/download_error.h"
#include "engine/models/download_paths.h"
#include "engine/models/hub_request.h"
#include "engine/models/listed_file_fetch.h"
#include "engine/models/testing/download_fixture.h"
#include "platform/testing/another_user.h"
#include "platform/testing/event_wait.h"
#include "platform/testing/helper_process.h"
#include "platform/testing/temporary_folder.h"

namespace corvane {
namespace {

namespace fs = std::filesystem;
using DownloadUtils::PartialFileLock;
using platform::net::testing::TestHub;
using testing::readFile;
using testing::writeFile;

DownloadErrorKind refusalOf(const fs::path& destination) {
  try {
    const PartialFileLock second(destination, "weights.bin");
  } catch (const DownloadError& error) {
    return error.kind();
  }
  ADD_FAILURE() << "the second lock was granted";
  return DownloadErrorKind::invalidResponse;
}

unsigned modeOf(const fs::path& path) {
  struct stat info {};
  return ::lstat(path.c_str(), &info) == 0 ? info.st_mode & 0777 : 0;
}

class PartialFileLockTest : public testing::DownloadFixture {
 protected:
  fs::path destination() const { return models() / "weights.bin"; }
};

// The app and `say` fetching one model at once: the second transfer of a file stays off the
// first one's partial file, says another program is downloading it, and the first one ends with
// exactly the hub's bytes.
TEST_F(PartialFileLockTest, ASecondTransferOfAFileUnderWayIsRefusedAndTheFirstEndsWhole) {
  const std::string content(64 * 1024, 'w');
  hub_.addFile(testing::kVadRepo, "main", "weights.bin", content);
  const std::string target = TestHub::resolveTarget(testing::kVadRepo, "main", "weights.bin");
  platform::net::testing::TestHttpResponse held;
  held.stallAfterBytes = 20000;
  hub_.enqueueShaped(target, held);
  const DownloadUtils::FileSource source{HubEndpoint::registry(), testing::kVadRepo, "main"};
  const RemoteFile file{"weights.bin", static_cast<std::int64_t>(content.size()), std::nullopt};

  std::promise<void> underWay;
  std::atomic<bool> told{false};
  auto first = std::async(std::launch::async, [&] {
    DownloadUtils::fetchListedFile(source, file, destination(), quietConfig(),
                                   DownloadUtils::sharedSession(),
                                   [&](std::int64_t written, std::int64_t) {
                                     if (written >= 20000 && !told.exchange(true))
                                       underWay.set_value();
                                   },
                                   {});
  });
  ASSERT_TRUE(platform::testing::awaitFuture(underWay.get_future(), "the first transfer"));

  try {
    DownloadUtils::fetchListedFile(source, file, destination(), quietConfig(),
                                   DownloadUtils::sharedSession(), {}, {});
    ADD_FAILURE() << "the second transfer ran";
  } catch (const DownloadError& error) {
    EXPECT_EQ(error.kind(), DownloadErrorKind::partialFileInUse);
    EXPECT_FALSE(error.heldByAnotherUser());
    EXPECT_EQ(error.lockFile(), DownloadUtils::lockPath(destination()).string());
    EXPECT_EQ(std::string(error.what()),
              "Another program is downloading weights.bin and holds "
              "its lock " +
                  DownloadUtils::lockPath(destination()).string());
  }
  EXPECT_EQ(hub_.requestsFor(target).size(), 1u) << "the second transfer asked the hub";
  EXPECT_EQ(modeOf(DownloadUtils::lockPath(destination())), 0600u);

  hub_.server().releaseStalls();
  ASSERT_TRUE(platform::testing::awaitFuture(first, "the first transfer to end"));
  first.get();
  EXPECT_EQ(readFile(destination()), content);
  for (const auto& working :
       {DownloadUtils::partialPath(destination()), DownloadUtils::sidecarPath(destination()),
        DownloadUtils::lockPath(destination())}) {
    EXPECT_FALSE(fs::exists(fs::symlink_status(working))) << working;
  }
}

TEST_F(PartialFileLockTest, IsFreeAgainOnceItsHolderLetsGo) {
  {
    const PartialFileLock lock(destination(), "weights.bin");
    EXPECT_EQ(refusalOf(destination()), DownloadErrorKind::partialFileInUse);
  }
  EXPECT_FALSE(fs::exists(DownloadUtils::lockPath(destination())));
  const PartialFileLock next(destination(), "weights.bin");
  EXPECT_TRUE(fs::exists(DownloadUtils::lockPath(destination())));
}

// Another program holds the lock in a process of its own; once that process is gone, even
// without a word, the lock file it left is free.
TEST_F(PartialFileLockTest, AnotherProcessHoldsItUntilItEnds) {
  const fs::path lockFile = DownloadUtils::lockPath(destination());
  int toChild[2];
  int toParent[2];
  ASSERT_EQ(::pipe(toChild), 0);
  ASSERT_EQ(::pipe(toParent), 0);
  const pid_t child = platform::testing::forkTiedChild();
  ASSERT_GE(child, 0);
  if (child == 0) {
    // Only system calls here: the parent runs threads.
    const int fd = ::open(lockFile.c_str(), O_RDWR | O_CREAT | O_NOFOLLOW, 0600);
    const char locked = fd >= 0 && ::flock(fd, LOCK_EX | LOCK_NB) == 0 ? 'y' : 'n';
    ssize_t ignored = ::write(toParent[1], &locked, 1);
    char go = 0;
    ignored = ::read(toChild[0], &go, 1);
    static_cast<void>(ignored);
    ::_exit(0);
  }
  char locked = 0;
  ASSERT_EQ(::read(toParent[0], &locked, 1), 1);
  ASSERT_EQ(locked, 'y');
  EXPECT_EQ(refusalOf(destination()), DownloadErrorKind::partialFileInUse);
  ASSERT_EQ(::write(toChild[1], "x", 1), 1);
  int status = 0;
  ASSERT_EQ(::waitpid(child, &status, 0), child);
  for (int fd : {toChild[0], toChild[1], toParent[0], toParent[1]}) ::close(fd);

  ASSERT_TRUE(fs::exists(lockFile));
  { const PartialFileLock lock(destination(), "weights.bin"); }
  EXPECT_FALSE(fs::exists(lockFile));
}

TEST_F(PartialFileLockTest, ALinkPlantedAtItsNameIsRemovedNeverFollowed) {
  const fs::path outside = models() / "outside.txt";
  writeFile(outside, "keep me");
  fs::create_symlink(outside, DownloadUtils::lockPath(destination()));
  {
    const PartialFileLock lock(destination(), "weights.bin");
    EXPECT_TRUE(fs::is_regular_file(fs::symlink_status(DownloadUtils::lockPath(destination()))));
  }
  EXPECT_EQ(readFile(outside), "keep me");
}

// A folder or a named pipe at the lock's name is nobody's lock and no fault of the folder: the
// download says what stands there, and leaves it as it is for the user to clear away.
TEST_F(PartialFileLockTest, SomethingThatIsNoFileAtItsNameIsNamed) {
  const fs::path lockFile = DownloadUtils::lockPath(destination());
  const struct {
    const char* inTheWay;
    void (*make)(const fs::path&);
  } cases[] = {
      {"a folder", [](const fs::path& at) { fs::create_directory(at); }},
      {"a named pipe", [](const fs::path& at) { ASSERT_EQ(::mkfifo(at.c_str(), 0600), 0); }},
  };
  for (const auto& c : cases) {
    c.make(lockFile);
    try {
      const PartialFileLock lock(destination(), "weights.bin");
      ADD_FAILURE() << c.inTheWay << " was taken for the lock";
    } catch (const DownloadError& error) {
      EXPECT_EQ(error.kind(), DownloadErrorKind::lockFileInTheWay) << c.inTheWay;
      EXPECT_EQ(error.inTheWay(), c.inTheWay);
      EXPECT_EQ(error.lockFile(), lockFile.string());
      EXPECT_EQ(std::string(error.what()), "The download lock " + lockFile.string() +
                                               " of weights.bin is " + c.inTheWay + ", not a file");
    } catch (const std::exception& error) {
      ADD_FAILURE() << c.inTheWay << ": " << error.what();
    }
    EXPECT_TRUE(fs::exists(fs::symlink_status(lockFile))) << c.inTheWay << " was removed";
    fs::remove(lockFile);
  }
}

// Lets other users pass through the test's own private folders while it lives.
class OpenedForOthers {
 public:
  explicit OpenedForOthers(std::vector<fs::path> folders) {
    for (fs::path& folder : folders) {
      const fs::perms before = fs::status(folder).permissions();
      fs::permissions(folder, before | fs::perms::others_exec);
      opened_.emplace_back(std::move(folder), before);
    }
  }
  ~OpenedForOthers() {
    std::error_code ignored;
    for (const auto& [folder, before] : opened_) fs::permissions(folder, before, ignored);
  }
  OpenedForOthers(const OpenedForOthers&) = delete;
  OpenedForOthers& operator=(const OpenedForOthers&) = delete;

 private:
  std::vector<std::pair<fs::path, fs::perms>> opened_;
};

// Two users of one models folder: a lock file another user holds, or left, is named as theirs, as
// is a link or anything else that user put at the name, which this user cannot remove; a folder
// the user may not write to is the folder's fault, as for any file saved there.
TEST(PartialFileLockUsersTest, AnotherUsersLockIsTheirsAndAClosedFolderIsNot) {
  if (!platform::testing::canActAsAnotherUser())
    GTEST_SKIP() << "only root can act as another user";
  const platform::testing::TemporaryFolder folder;
  // The other user reaches the folders as a models folder shared by two users is reached.
  const OpenedForOthers opened({folder.path(), fs::temp_directory_path()});
  const fs::path shared = folder / "shared";
  const fs::path closed = folder / "closed";
  fs::create_directory(shared);
  fs::permissions(shared, fs::perms::all | fs::perms::sticky_bit);
  fs::create_directory(closed);
  fs::permissions(closed, fs::perms(0755));
  writeFile(DownloadUtils::lockPath(shared / "a.bin"), "");
  fs::permissions(DownloadUtils::lockPath(shared / "a.bin"), fs::perms(0600));
  // A link and a named pipe the other user planted at the names of this user's locks.
  fs::create_symlink(folder / "elsewhere", DownloadUtils::lockPath(shared / "c.bin"));
  ASSERT_EQ(::mkfifo(DownloadUtils::lockPath(shared / "d.bin").c_str(), 0600), 0);

  const pid_t child = platform::testing::forkTiedChild();
  ASSERT_GE(child, 0);
  if (child == 0) {
    if (::setgid(platform::testing::kAnotherUser) != 0 ||
        ::setuid(platform::testing::kAnotherUser) != 0) {
      ::_exit(99);
    }
    int outcome = 0;
    try {
      const PartialFileLock lock(shared / "a.bin", "a.bin");
    } catch (const DownloadError& error) {
      outcome += error.kind() == DownloadErrorKind::partialFileInUse && error.heldByAnotherUser();
    } catch (...) {
    }
    try {
      const PartialFileLock lock(closed / "b.bin", "b.bin");
    } catch (const std::filesystem::filesystem_error& error) {
      outcome += 2 * (error.code() == std::errc::permission_denied);
    } catch (...) {
    }
    for (const auto& [name, bit] : {std::pair{"c.bin", 4}, std::pair{"d.bin", 8}}) {
      try {
        const PartialFileLock lock(shared / name, name);
      } catch (const DownloadError& error) {
        outcome += bit * (error.kind() == DownloadErrorKind::partialFileInUse &&
                          error.heldByAnotherUser());
      } catch (...) {
      }
    }
    ::_exit(outcome);
  }
  int status = 0;
  ASSERT_EQ(::waitpid(child, &status, 0), child);
  ASSERT_TRUE(WIFEXITED(status));
  EXPECT_EQ(WEXITSTATUS(status), 15)
      << "1: another user's lock named as theirs, 2: a closed folder's own error, 4: another "
         "user's link named as theirs, 8: another user's named pipe named as theirs";
  EXPECT_TRUE(fs::is_symlink(DownloadUtils::lockPath(shared / "c.bin")));
}

}  // namespace
}  // namespace corvane
