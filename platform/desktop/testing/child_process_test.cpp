#include "platform/desktop/testing/child_process.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <optional>
#include <string>

#include "platform/testing/scoped_tmpdir.h"

namespace platform::desktop::testing {
namespace {

namespace fs = std::filesystem;

struct Ending {
  const char* name;
  // Shell commands run before the child reports its TMPDIR and waits to be stopped.
  const char* before;
};

void PrintTo(const Ending& ending, std::ostream* out) { *out << ending.name; }

class ChildProcessTest : public ::testing::TestWithParam<Ending> {};

// A child stopped by a signal cleans up nothing itself; what it made under its TMPDIR still goes.
TEST_P(ChildProcessTest, WhatTheChildMadeInItsTemporaryFolderGoesWithIt) {
  const platform::testing::ScopedTmpdir tmpdir;
  fs::path childTmpdir;
  {
    ChildProcess child({"sh", "-c",
                        std::string(GetParam().before) +
                            "mkdir \"$TMPDIR/made\" && echo \"$TMPDIR\" >&3 && exec sleep 600"},
                       3);
    const std::optional<std::string> line = child.readLine();
    ASSERT_TRUE(line);
    childTmpdir = *line;
    EXPECT_EQ(childTmpdir, child.temporaryFolder());
    EXPECT_EQ(childTmpdir.parent_path(), tmpdir.path());
    EXPECT_TRUE(fs::is_directory(childTmpdir / "made"));
  }
  EXPECT_FALSE(fs::exists(childTmpdir));
  EXPECT_TRUE(fs::is_empty(tmpdir.path()));
}

INSTANTIATE_TEST_SUITE_P(Endings, ChildProcessTest,
                         ::testing::Values(Ending{"StoppedByTerm", ""},
                                           // Ignored signals stay ignored across exec: the child
                                           // outlives SIGTERM and is killed.
                                           Ending{"KilledAfterIgnoringTerm", "trap '' TERM; "}),
                         [](const ::testing::TestParamInfo<Ending>& info) {
                           return std::string(info.param.name);
                         });

}  // namespace
}  // namespace platform::desktop::testing
