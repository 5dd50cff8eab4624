#include "engine/diarization/offline/offline_diarizer_models.h"

#include <gtest/gtest.h>

#include <fstream>

#include "engine/diarization/offline/offline_diarization_error.h"
#include "engine/diarization/offline/testing/clustering_reference.h"
#include "platform/testing/temporary_folder.h"

namespace corvane::offline_diarizer_models_test {
namespace {

void writeText(const std::filesystem::path& path, const std::string& text) {
  std::filesystem::create_directories(path.parent_path());
  std::ofstream(path) << text;
}

std::string parametersWith(const std::string& base64) {
  return R"({"tensors": {"psi": {"data_base64": ")" + base64 + R"("}}, "other": 1})";
}

TEST(OfflineDiarizerModelsTest, ReadsPsiThatPythonWrote) {
  platform::testing::TemporaryFolder folder;
  const auto file = folder / "speaker-diarization-offline" / "plda-parameters.json";
  std::filesystem::create_directories(file.parent_path());
  const auto reference =
      testing::clusteringReference(folder.path(), "psi", 3, {"128", file.string()});
  EXPECT_EQ(OfflineDiarizerModels::loadPldaPsi(folder.path()), reference.at("psi").at(0));
}

TEST(OfflineDiarizerModelsTest, TheEarlierPlaceWins) {
  platform::testing::TemporaryFolder folder;
  std::filesystem::create_directories(folder / "speaker-diarization");
  std::filesystem::create_directories(folder / "speaker-diarization-coreml");
  testing::clusteringReference(
      folder.path(), "psi", 4,
      {"128", (folder / "speaker-diarization" / "plda-parameters.json").string()});
  const auto later = testing::clusteringReference(
      folder.path(), "psi", 5,
      {"128", (folder / "speaker-diarization-coreml" / "plda-parameters.json").string()});
  EXPECT_NE(OfflineDiarizerModels::loadPldaPsi(folder.path()), later.at("psi").at(0));
}

TEST(OfflineDiarizerModelsTest, RefusesPsiItCannotUse) {
  struct Case {
    const char* name;
    const char* contents;  // none: no file at all
    const char* message;
  };
  const std::string threeBytes = parametersWith("AAAA");            // 3 bytes
  const std::string tenBytes = parametersWith("AACAPwAAAEAAAA==");  // 1.0, 2.0 and 2 bytes
  const Case cases[] = {
      {"no file", nullptr, "Processing failed: PLDA parameters file not found in "},
      {"three bytes", threeBytes.c_str(), "Processing failed: PLDA psi tensor is empty"},
      {"two values", tenBytes.c_str(),
       "Processing failed: PLDA psi tensor holds 2 values, expected 128"},
      {"no psi", R"({"tensors": {"phi": {}}})",
       "Processing failed: Failed to decode PLDA psi parameters"},
      {"not a string", R"({"tensors": {"psi": {"data_base64": 5}}})",
       "Processing failed: Failed to decode PLDA psi parameters"},
  };
  for (const Case& c : cases) {
    platform::testing::TemporaryFolder folder;
    if (c.contents) writeText(folder / "plda-parameters.json", c.contents);
    try {
      OfflineDiarizerModels::loadPldaPsi(folder.path());
      ADD_FAILURE() << c.name;
    } catch (const OfflineDiarizationError& error) {
      EXPECT_EQ(std::string(error.what()).rfind(c.message, 0), 0u)
          << c.name << ": " << error.what();
    }
  }
}

}  // namespace
}  // namespace corvane::offline_diarizer_models_test
