#include "platform/testing/abandoned_program_folders.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/file.h>
#include <sys/wait.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <ostream>
#include <string>
#include <vector>

#include "platform/files/file_descriptor.h"
#include "platform/testing/temporary_folder.h"

namespace platform::testing {
namespace abandoned_program_folders_test {

namespace fs = std::filesystem;

// A pid no process holds: a child's, once it ended and was reaped.
pid_t endedProcess() {
  const pid_t child = ::fork();
  if (child == 0) ::_exit(0);
  int status = 0;
  ::waitpid(child, &status, 0);
  return child;
}

std::string folderName(pid_t pid, unsigned long long startTime) {
  return "sayl-test-program-" + std::to_string(pid) + "-" + std::to_string(startTime) + "-Ab3xYz";
}

struct SweepCase {
  const char* name;
  // The entry's name in the temporary folder, from this process's pid and start time and a pid
  // that is gone.
  std::string (*entryName)(pid_t self, unsigned long long selfStart, pid_t gone);
  enum class Kind { folder, lockedFolder, file, linkToFolder } kind;
  bool swept;
};

void PrintTo(const SweepCase& sweepCase, std::ostream* out) { *out << sweepCase.name; }

class SweepTest : public ::testing::TestWithParam<SweepCase> {};

TEST_P(SweepTest, RemovesOnlyTheFoldersOfProgramsThatAreGone) {
  const SweepCase& sweepCase = GetParam();
  const TemporaryFolder parent;
  const pid_t self = ::getpid();
  const unsigned long long selfStart = processStartTime(self).value();
  const fs::path entry = parent / sweepCase.entryName(self, selfStart, endedProcess());
  const TemporaryFolder linkTarget;
  switch (sweepCase.kind) {
    case SweepCase::Kind::folder:
    case SweepCase::Kind::lockedFolder:
      fs::create_directories(entry / "runtime");
      std::ofstream(entry / "runtime" / "left.txt") << "left behind";
      break;
    case SweepCase::Kind::file:
      std::ofstream(entry) << "not a folder";
      break;
    case SweepCase::Kind::linkToFolder:
      std::ofstream(linkTarget / "kept.txt") << "not ours";
      fs::create_directory_symlink(linkTarget.path(), entry);
      break;
  }
  // An owner in another pid namespace: its pid means nothing here, its lock does.
  const files::FileDescriptor lock(
      sweepCase.kind == SweepCase::Kind::lockedFolder ? holdProgramFolder(entry) : -1);

  sweepAbandonedProgramFolders(parent.path());

  EXPECT_EQ(!fs::exists(fs::symlink_status(entry)), sweepCase.swept);
  EXPECT_TRUE(fs::exists(linkTarget / "kept.txt") ||
              sweepCase.kind != SweepCase::Kind::linkToFolder);
}

INSTANTIATE_TEST_SUITE_P(
    Entries, SweepTest,
    ::testing::Values(
        SweepCase{"OfAProgramThatIsGone",
                  [](pid_t, unsigned long long, pid_t gone) { return folderName(gone, 1); },
                  SweepCase::Kind::folder, true},
        SweepCase{
            "OfThisRunningProgram",
            [](pid_t self, unsigned long long start, pid_t) { return folderName(self, start); },
            SweepCase::Kind::folder, false},
        SweepCase{
            "OfAnEarlierProgramWhosePidRunsAgain",
            [](pid_t self, unsigned long long start, pid_t) { return folderName(self, start + 1); },
            SweepCase::Kind::folder, true},
        SweepCase{"OfAProgramItCannotSeeThatHoldsTheLock",
                  [](pid_t, unsigned long long, pid_t gone) { return folderName(gone, 1); },
                  SweepCase::Kind::lockedFolder, false},
        SweepCase{"NamedWithoutAnOwner",
                  [](pid_t, unsigned long long, pid_t) {
                    return std::string("sayl-test-program-Ab3xYz");
                  },
                  SweepCase::Kind::folder, false},
        SweepCase{"NamedWithAStartTimeThatIsNoNumber",
                  [](pid_t, unsigned long long, pid_t gone) {
                    return "sayl-test-program-" + std::to_string(gone) + "-soon-Ab3xYz";
                  },
                  SweepCase::Kind::folder, false},
        SweepCase{"AFileOfAProgramsName",
                  [](pid_t, unsigned long long, pid_t gone) { return folderName(gone, 1); },
                  SweepCase::Kind::file, false},
        SweepCase{"ALinkOfAProgramsName",
                  [](pid_t, unsigned long long, pid_t gone) { return folderName(gone, 1); },
                  SweepCase::Kind::linkToFolder, false}),
    [](const ::testing::TestParamInfo<SweepCase>& info) { return std::string(info.param.name); });

}  // namespace abandoned_program_folders_test
}  // namespace platform::testing
