#include "whisper/core/path_resolution.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <optional>
#include <string>

#include "platform/testing/temporary_folder.h"

namespace path_resolution_test {
namespace {

// Runs the test with HOME and the current folder of its own, and puts both back.
class PathResolutionTest : public ::testing::Test {
 protected:
  PathResolutionTest() : savedFolder_(std::filesystem::current_path()) {
    if (const char* home = std::getenv("HOME")) savedHome_ = home;
    setenv("HOME", (folder / "home").c_str(), 1);
    std::filesystem::create_directories(folder / "work");
    std::filesystem::current_path(folder / "work");
  }
  ~PathResolutionTest() override {
    std::filesystem::current_path(savedFolder_);
    if (savedHome_) {
      setenv("HOME", savedHome_->c_str(), 1);
    } else {
      unsetenv("HOME");
    }
  }

  platform::testing::TemporaryFolder folder;

 private:
  std::filesystem::path savedFolder_;
  std::optional<std::string> savedHome_;
};

TEST_F(PathResolutionTest, ExpandsTheHomeFolderAndAnchorsRelativePathsInTheCurrentOne) {
  const std::string home = (folder / "home").string();
  const std::string work = std::filesystem::current_path().string();
  const struct {
    const char* path;
    std::string resolved;
  } cases[] = {
      {"~/a.wav", home + "/a.wav"},
      {"~", home},
      {"b.wav", work + "/b.wav"},
      {"sub/../c.wav", work + "/sub/../c.wav"},  // resolved, not tidied
      {"/abs/d.wav", "/abs/d.wav"},
      {"~other/e.wav", work + "/~other/e.wav"},  // only the user's own home is expanded
  };
  for (const auto& c : cases) EXPECT_EQ(ferrowind::resolveAbsolutePath(c.path), c.resolved);
}

}  // namespace
}  // namespace path_resolution_test
