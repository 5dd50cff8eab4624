#include <gtest/gtest.h>
#include <stdlib.h>

#include <filesystem>

#include "engine/foundation/fsmn_vad_models.h"
#include "platform/log/capture_sink.h"
#include "platform/testing/temporary_folder.h"

namespace corvane {
namespace {

// Models already in the user's models folder are used as they are, without the network.
TEST(FsmnVadDownloadTest, ModelsAlreadyPresentAreNotDownloaded) {
  const platform::testing::TemporaryFolder temporary;
  const std::filesystem::path& home = temporary.path();
  ASSERT_EQ(setenv("XDG_DATA_HOME", home.c_str(), 1), 0);
  const auto folder = home / "Corvane" / "Models" / "fsmn-vad";
  std::filesystem::create_directories(folder / "FsmnVadPreprocessor.mlmodelc");
  std::filesystem::create_directories(folder / "FsmnVad.mlmodelc");

  const platform::log::ScopedCaptureSink capture;
  EXPECT_EQ(FsmnVadModels::download(), folder);
  bool logged = false;
  for (const auto& record : capture.records()) {
    logged = logged || (record.category == "FsmnVadModels" &&
                        record.message == "FSMN-VAD models already present at: " + folder.string());
  }
  EXPECT_TRUE(logged);
}

}  // namespace
}  // namespace corvane
