#include "platform/testing/test_program_folders.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <optional>
#include <ostream>
#include <string>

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

TEST_P(TestProgramFoldersTest, WhatTheProgramLeavesGoesWithItsFolders) {
  const TemporaryFolder sessionRuntime;
  const ScopedEnvironment runtime("XDG_RUNTIME_DIR",
                                  GetParam().hasRuntimeFolder
                                      ? std::optional<std::string>(sessionRuntime.path().string())
                                      : std::nullopt);
  const ScopedTmpdir tmpdir;
  const std::optional<std::string> runtimeBefore = environment("XDG_RUNTIME_DIR");
  {
    const TestProgramFolders folders;
    const fs::path programTmpdir = environment("TMPDIR").value_or("");
    EXPECT_EQ(programTmpdir.parent_path(), tmpdir.path());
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
  EXPECT_TRUE(fs::is_empty(tmpdir.path()));
}

INSTANTIATE_TEST_SUITE_P(Sessions, TestProgramFoldersTest,
                         ::testing::Values(Session{"WithARuntimeFolder", true},
                                           Session{"WithoutOne", false}),
                         [](const ::testing::TestParamInfo<Session>& info) {
                           return std::string(info.param.name);
                         });

}  // namespace
}  // namespace platform::testing
