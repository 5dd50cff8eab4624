#include "app/dictation/last_rejected_recording.h"

#include <gtest/gtest.h>

#include <fstream>

#include "platform/files/read_file.h"
#include "platform/testing/temporary_folder.h"

namespace sayl {
namespace {

void write(const std::filesystem::path& file, const std::string& contents) {
  std::ofstream(file, std::ios::binary) << contents;
}

TEST(LastRejectedRecordingTest, EachRejectedRecordingReplacesTheSlot) {
  platform::testing::TemporaryFolder folder;
  write(folder.path() / "sayl-recording-1.wav", "first");
  write(folder.path() / "sayl-recording-2.wav", "second");

  EXPECT_TRUE(moveToLastRejectedSlot(folder.path() / "sayl-recording-1.wav", folder.path()));
  EXPECT_TRUE(moveToLastRejectedSlot(folder.path() / "sayl-recording-2.wav", folder.path()));

  EXPECT_EQ(platform::files::readWholeFile(folder.path() / "sayl-last-rejected.wav"), "second");
  EXPECT_FALSE(std::filesystem::exists(folder.path() / "sayl-recording-1.wav"));
  EXPECT_FALSE(std::filesystem::exists(folder.path() / "sayl-recording-2.wav"));
}

TEST(LastRejectedRecordingTest, AMissingRecordingEmptiesTheSlotAndReportsFailure) {
  platform::testing::TemporaryFolder folder;
  write(folder.path() / "sayl-last-rejected.wav", "old");

  EXPECT_FALSE(moveToLastRejectedSlot(folder.path() / "gone.wav", folder.path()));
  EXPECT_FALSE(std::filesystem::exists(folder.path() / "sayl-last-rejected.wav"));
}

}  // namespace
}  // namespace sayl
