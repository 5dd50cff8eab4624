#include "engine/foundation/resource_bundle.h"

#include <gtest/gtest.h>

#include <fstream>

#include "engine/foundation/audio_converter.h"
#include "platform/testing/temporary_folder.h"

namespace corvane {
namespace {

TEST(ResourceBundleTest, FirstCandidateWithABundleWins) {
  const platform::testing::TemporaryFolder folder;
  const auto appResources = folder / "app-resources";
  const auto codeResources = folder / "code-resources";
  std::filesystem::create_directories(appResources / std::string(ResourceBundle::bundleName));
  std::filesystem::create_directories(codeResources / std::string(ResourceBundle::bundleName));
  std::ofstream(appResources / std::string(ResourceBundle::bundleName) /
                "luxtts_en_us_g2p_aux.json")
      << "{}";

  const std::vector<std::filesystem::path> candidates{folder / "missing", appResources,
                                                      codeResources};
  const auto bundle = findResourceBundle(candidates);
  ASSERT_TRUE(bundle);
  EXPECT_EQ(bundle->path(), appResources / std::string(ResourceBundle::bundleName));
  EXPECT_TRUE(bundle->url("luxtts_en_us_g2p_aux", "json"));
  EXPECT_FALSE(bundle->url("luxtts_en_us_lexicon.tsv", "zz"));
  EXPECT_FALSE(findResourceBundle(std::vector<std::filesystem::path>{folder / "missing"}));
}

TEST(ResourceBundleTest, CandidatesAreTheExecutablesFolders) {
  const auto candidates = resourceBundleCandidates();
  ASSERT_EQ(candidates.size(), 3u);
  EXPECT_EQ(candidates[0].filename(), "resources");
  EXPECT_EQ(candidates[0].parent_path(), candidates[2]);
}

TEST(ResourceBundleDeathTest, MissingBundleStopsTheProcess) {
  EXPECT_DEATH(corvaneResourceBundle(), "unable to find bundle named Corvane_Corvane");
}

TEST(SharedDefaultsTest, EachOwnerGetsItsOwnConverter) {
  const AudioConverter first;
  const AudioConverter second;
  EXPECT_NE(&first.logger(), &second.logger());
  EXPECT_EQ(first.logger().category(), "AudioConverter");
  EXPECT_EQ(first.targetFormat()->sampleRate, 16000);
  EXPECT_EQ(first.targetFormat()->channelCount, 1u);
  EXPECT_FALSE(first.debug());
}

}  // namespace
}  // namespace corvane
