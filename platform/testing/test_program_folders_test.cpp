#include "platform/testing/test_program_folders.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <optional>
#include <ostream>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

#include "platform/testing/scoped_environment.h"
#include "platform/testing/scoped_tmpdir.h"
#include "platform/testing/temporary_folder.h"

namespace platform::testing {
namespace {

namespace fs = std::filesystem;

std::optional<std::string> environment(const char* name) {
  const char* value = std::getenv(name);
  return value != nullptr ? std::optional<std::string>(value) : std::nullopt;
}

struct Session {
  const char* name;
  bool hasRuntimeFolder;
};

void PrintTo(const Session& session, std::ostream* out) { *out << session.name; }

class TestProgramFoldersTest : public ::testing::TestWithParam<Session> {};

// The program's temporary folder, runtime folder and home are its own, and what it left there
// goes with them; the session's variables come back as they were.
TEST_P(TestProgramFoldersTest, WhatTheProgramLeavesGoesWithItsFolders) {
  const TemporaryFolder sessionRuntime;
  const ScopedEnvironment runtime("XDG_RUNTIME_DIR",
                                  GetParam().hasRuntimeFolder
                                      ? std::optional<std::string>(sessionRuntime.path().string())
                                      : std::nullopt);
  const ScopedTmpdir tmpdir;
  const ScopedEnvironment configHome("XDG_CONFIG_HOME", "/the/user/config");
  const std::optional<std::string> runtimeBefore = environment("XDG_RUNTIME_DIR");
  const std::optional<std::string> homeBefore = environment("HOME");
  {
    const TestProgramFolders folders;
    const fs::path programTmpdir = environment("TMPDIR").value_or("");
    EXPECT_EQ(programTmpdir.parent_path(), tmpdir.path());
    const fs::path programHome = environment("HOME").value_or("");
    EXPECT_EQ(programHome.parent_path(), programTmpdir);
    EXPECT_EQ(fs::status(programHome).permissions(), fs::perms::owner_all);
    EXPECT_EQ(environment("XDG_CONFIG_HOME"), std::nullopt);
    const fs::path programRuntime = environment("XDG_RUNTIME_DIR").value_or("");
    if (GetParam().hasRuntimeFolder) {
      EXPECT_EQ(programRuntime, sessionRuntime.path());
    } else {
      EXPECT_EQ(programRuntime.parent_path(), programTmpdir);
      EXPECT_EQ(fs::status(programRuntime).permissions(), fs::perms::owner_all);
    }
    fs::create_directories(programTmpdir / "left" / "behind");
  }
  EXPECT_EQ(environment("TMPDIR"), tmpdir.path().string());
  EXPECT_EQ(environment("XDG_RUNTIME_DIR"), runtimeBefore);
  EXPECT_EQ(environment("HOME"), homeBefore);
  EXPECT_EQ(environment("XDG_CONFIG_HOME"), "/the/user/config");
  EXPECT_TRUE(fs::is_empty(tmpdir.path()));
}

INSTANTIATE_TEST_SUITE_P(Sessions, TestProgramFoldersTest,
                         ::testing::Values(Session{"WithARuntimeFolder", true},
                                           Session{"WithoutOne", false}),
                         [](const ::testing::TestParamInfo<Session>& info) {
                           return std::string(info.param.name);
                         });

// The holder, a test program of the standard main, started in a temporary folder of the test's.
class Holder {
 public:
  explicit Holder(const fs::path& tmpdir) {
    int input[2];
    int output[2];
    if (::pipe2(input, O_CLOEXEC) != 0 || ::pipe2(output, O_CLOEXEC) != 0) {
      throw std::runtime_error("no pipes for the holder");
    }
    std::vector<std::string> environment{"TMPDIR=" + tmpdir.string()};
    for (char** entry = environ; *entry != nullptr; ++entry) {
      if (!std::string(*entry).starts_with("TMPDIR=")) environment.emplace_back(*entry);
    }
    std::vector<char*> envp;
    for (std::string& entry : environment) envp.push_back(entry.data());
    envp.push_back(nullptr);
    std::string program = SAYL_TEST_PROGRAM_FOLDER_HOLDER;
    char* argv[] = {program.data(), nullptr};
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, input[0], STDIN_FILENO);
    posix_spawn_file_actions_adddup2(&actions, output[1], STDOUT_FILENO);
    const int spawned = ::posix_spawn(&pid_, program.c_str(), &actions, nullptr, argv, envp.data());
    posix_spawn_file_actions_destroy(&actions);
    ::close(input[0]);
    ::close(output[1]);
    input_ = input[1];
    output_ = output[0];
    if (spawned != 0) throw std::runtime_error("the holder did not start");
  }
  Holder(const Holder&) = delete;
  Holder& operator=(const Holder&) = delete;
  ~Holder() {
    if (input_ >= 0) ::close(input_);
    if (pid_ > 0) ::kill(pid_, SIGKILL);
    if (pid_ > 0) ::waitpid(pid_, nullptr, 0);
    ::close(output_);
  }

  // The holder's folder, from the line it prints once its test runs, which the test waits for;
  // empty when the holder ended before.
  fs::path folder() {
    constexpr std::string_view kMark = "holding ";
    std::string line;
    char byte = 0;
    while (::read(output_, &byte, 1) == 1) {
      if (byte != '\n') {
        line += byte;
      } else if (line.starts_with(kMark)) {
        return line.substr(kMark.size());
      } else {
        line.clear();
      }
    }
    return {};
  }

  // The holder's wait status once `signal` ended it, or once its input closed for none.
  int end(std::optional<int> signal) {
    if (signal) {
      ::kill(pid_, *signal);
    } else {
      ::close(input_);
      input_ = -1;
    }
    int status = 0;
    ::waitpid(pid_, &status, 0);
    pid_ = -1;
    return status;
  }

 private:
  pid_t pid_ = -1;
  int input_ = -1;
  int output_ = -1;
};

struct Ending {
  const char* name;
  std::optional<int> signal;
  // Whether the holder's folder is still there after it.
  bool leavesItsFolder;
};

void PrintTo(const Ending& ending, std::ostream* out) { *out << ending.name; }

class TestProgramEndingTest : public ::testing::TestWithParam<Ending> {};

TEST_P(TestProgramEndingTest, LeavesNothingForLongerThanTheNextProgramsStart) {
  const Ending& ending = GetParam();
  const TemporaryFolder tmpdir;
  Holder holder(tmpdir.path());
  const fs::path folder = holder.folder();
  ASSERT_EQ(folder.parent_path(), tmpdir.path());
  ASSERT_TRUE(fs::is_directory(folder));

  const int status = holder.end(ending.signal);

  if (ending.signal) {
    EXPECT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == *ending.signal) << status;
  } else {
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << status;
  }
  EXPECT_EQ(fs::exists(folder), ending.leavesItsFolder);

  // The next program's start clears what was left, and keeps its own folder while it runs.
  Holder next(tmpdir.path());
  const fs::path nextFolder = next.folder();
  EXPECT_FALSE(fs::exists(folder));
  EXPECT_TRUE(fs::is_directory(nextFolder));
  const int nextStatus = next.end(std::nullopt);
  EXPECT_TRUE(WIFEXITED(nextStatus) && WEXITSTATUS(nextStatus) == 0) << nextStatus;
  EXPECT_TRUE(fs::is_empty(tmpdir.path()));
}

INSTANTIATE_TEST_SUITE_P(
    Endings, TestProgramEndingTest,
    ::testing::Values(Ending{"Finished", std::nullopt, false}, Ending{"Sigterm", SIGTERM, false},
                      Ending{"Sigint", SIGINT, false}, Ending{"Sigkill", SIGKILL, true}),
    [](const ::testing::TestParamInfo<Ending>& info) { return std::string(info.param.name); });

TEST(TestProgramFoldersSweepTest, ARunningProgramsFolderStaysWhileAnotherStartsAndEnds) {
  const TemporaryFolder tmpdir;
  Holder running(tmpdir.path());
  const fs::path runningFolder = running.folder();
  {
    Holder other(tmpdir.path());
    other.folder();
    EXPECT_TRUE(fs::is_directory(runningFolder));
    other.end(std::nullopt);
  }
  EXPECT_TRUE(fs::is_directory(runningFolder));
  running.end(std::nullopt);
  EXPECT_TRUE(fs::is_empty(tmpdir.path()));
}

}  // namespace
}  // namespace platform::testing
