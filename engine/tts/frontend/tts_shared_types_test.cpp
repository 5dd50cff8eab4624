#include <gtest/gtest.h>

#include <fstream>
#include <map>
#include <optional>
#include <string>

#include "engine/tts/frontend/tts_cache_directory.h"
#include "engine/tts/frontend/tts_compute_unit_preset.h"
#include "engine/tts/frontend/tts_error.h"
#include "platform/testing/temporary_folder.h"

namespace corvane {
namespace {

using platform::ml::MLComputeUnits;

TEST(TtsComputeUnitPresetTest, ParseLowerCasesButNeverTrims) {
  const std::map<std::string, std::optional<TtsComputeUnitPreset>> cases{
      {"CPU-Only", TtsComputeUnitPreset::cpuOnly},
      {"M5", TtsComputeUnitPreset::aneTailGpu},
      {"neural-engine", TtsComputeUnitPreset::allAne},
      {"GPU", TtsComputeUnitPreset::cpuAndGpu},
      {"Default", TtsComputeUnitPreset::default_},
      {" cpu", std::nullopt},
      {"cpu_only", std::nullopt},
      {"", std::nullopt},
  };
  for (const auto& [text, expected] : cases) {
    EXPECT_EQ(TtsComputeUnitPresets::parse(text), expected) << text;
  }
}

TEST(TtsComputeUnitPresetTest, RawValuesAreTheCamelCaseNamesAndIdentifiersAreHyphenated) {
  EXPECT_EQ(TtsComputeUnitPresets::fromRawValue("cpuOnly"), TtsComputeUnitPreset::cpuOnly);
  EXPECT_EQ(TtsComputeUnitPresets::fromRawValue("cpu-only"), std::nullopt);
  EXPECT_EQ(TtsComputeUnitPresets::fromRawValue("CpuOnly"), std::nullopt);
  for (const TtsComputeUnitPreset preset : TtsComputeUnitPresets::allCases()) {
    EXPECT_EQ(TtsComputeUnitPresets::fromRawValue(TtsComputeUnitPresets::rawValue(preset)), preset);
    EXPECT_EQ(TtsComputeUnitPresets::parse(TtsComputeUnitPresets::identifier(preset)), preset);
  }
  EXPECT_EQ(TtsComputeUnitPresets::identifier(TtsComputeUnitPreset::aneTailGpu), "ane-tail-gpu");
}

TEST(TtsComputeUnitPresetTest, OnlyThreePresetsChooseComputeUnits) {
  EXPECT_EQ(TtsComputeUnitPresets::computeUnits(TtsComputeUnitPreset::default_), std::nullopt);
  EXPECT_EQ(TtsComputeUnitPresets::computeUnits(TtsComputeUnitPreset::aneTailGpu), std::nullopt);
  EXPECT_EQ(TtsComputeUnitPresets::computeUnits(TtsComputeUnitPreset::allAne),
            MLComputeUnits::cpuAndNeuralEngine);
  EXPECT_EQ(TtsComputeUnitPresets::computeUnits(TtsComputeUnitPreset::cpuAndGpu),
            MLComputeUnits::cpuAndGPU);
  EXPECT_EQ(TtsComputeUnitPresets::computeUnits(TtsComputeUnitPreset::cpuOnly),
            MLComputeUnits::cpuOnly);
}

TEST(TTSErrorTest, DescriptionsCarryThePayload) {
  EXPECT_STREQ(TTSError::downloadFailed("no route").what(), "Download failed: no route");
  EXPECT_STREQ(TTSError::corruptedModel("G2PEncoder").what(), "Model G2PEncoder is corrupted");
  EXPECT_STREQ(TTSError::modelNotFound("vocab").what(), "Model vocab not found");
  EXPECT_STREQ(TTSError::processingFailed("bad json").what(), "Processing failed: bad json");
  EXPECT_EQ(TTSError::modelNotFound("vocab").kind(), TTSErrorKind::modelNotFound);
}

class TtsCacheDirectoryTest : public ::testing::Test {
 protected:
  MLModelConfigurationUtils::EnvironmentLookup environment(std::string cacheHome,
                                                           std::string home) {
    environment_ = {{"XDG_CACHE_HOME", std::move(cacheHome)}, {"HOME", std::move(home)}};
    return [this](const char* name) -> const char* {
      const auto found = environment_.find(name);
      return found == environment_.end() || found->second.empty() ? nullptr : found->second.c_str();
    };
  }

  platform::testing::TemporaryFolder folder_;
  std::map<std::string, std::string> environment_;
};

TEST_F(TtsCacheDirectoryTest, CreatesTheFolderBelowTheHomeCache) {
  const auto base = TtsCacheDirectory::baseDirectory(environment("", folder_.path().string()));
  EXPECT_EQ(base, folder_ / ".cache" / "corvane");
  EXPECT_TRUE(std::filesystem::is_directory(base));
  // A second caller finds the folder made.
  EXPECT_EQ(TtsCacheDirectory::baseDirectory(environment("", folder_.path().string())), base);
}

TEST_F(TtsCacheDirectoryTest, AnAbsoluteXdgCacheHomeWinsAndARelativeOneIsIgnored) {
  const auto cacheHome = folder_ / "xdg";
  EXPECT_EQ(TtsCacheDirectory::baseDirectory(
                environment(cacheHome.string(), (folder_ / "home").string())),
            cacheHome / "corvane");
  EXPECT_EQ(
      TtsCacheDirectory::baseDirectory(environment("relative/cache", (folder_ / "home").string())),
      folder_ / "home" / ".cache" / "corvane");
}

TEST_F(TtsCacheDirectoryTest, AFileStandingThereIsReturnedAsItIs) {
  std::filesystem::create_directories(folder_ / ".cache");
  std::ofstream(folder_ / ".cache" / "corvane") << "not a folder";
  const auto base = TtsCacheDirectory::baseDirectory(environment("", folder_.path().string()));
  EXPECT_EQ(base, folder_ / ".cache" / "corvane");
  EXPECT_TRUE(std::filesystem::is_regular_file(base));
}

TEST_F(TtsCacheDirectoryTest, AFolderThatCannotBeMadeThrowsTheFileSystemError) {
  std::ofstream(folder_ / ".cache") << "blocks the folder";
  EXPECT_THROW(TtsCacheDirectory::baseDirectory(environment("", folder_.path().string())),
               std::filesystem::filesystem_error);
}

}  // namespace
}  // namespace corvane
