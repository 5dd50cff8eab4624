#include "whisper/shell/file_locations.h"

#include <gtest/gtest.h>

#include "platform/testing/temporary_folder.h"

namespace file_locations_test {
namespace {

namespace fs = std::filesystem;

TEST(FileLocations, AnswerAsTheCorePackagesLookupsDo) {
  EXPECT_EQ(larkspur::resolveAbsolutePath("/abs/d.wav"), "/abs/d.wav");
  EXPECT_EQ(larkspur::resolveAbsolutePath("b.wav"), (fs::current_path() / "b.wav").string());

  platform::testing::TemporaryFolder folder;
  EXPECT_EQ(larkspur::detectModelURL(folder.path(), "AudioEncoder"),
            folder / "AudioEncoder.mlmodelc");
}

}  // namespace
}  // namespace file_locations_test
