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

TEST(ResourceBundleTest, CandidatesFollowTheApplicationThenTheCodeThenTheExecutable) {
  struct Case {
    const char* name;
    std::filesystem::path executable;
    std::filesystem::path codeBinary;
    std::vector<std::filesystem::path> candidates;
  };
  const std::vector<Case> cases{
      {"installed, engine in a library",
       "/opt/sayl/bin/sayl",
       "/opt/sayl/lib/libcorvane.so",
       {"/opt/sayl/share/sayl", "/opt/sayl/bin/resources", "/opt/sayl/lib/resources",
        "/opt/sayl/bin"}},
      {"engine linked into the executable",
       "/work/build/app/sayl",
       "/work/build/app/sayl",
       {"/work/build/share/sayl", "/work/build/app/resources", "/work/build/app/resources",
        "/work/build/app"}},
      {"code binary unknown",
       "/usr/bin/sayl",
       "",
       {"/usr/share/sayl", "/usr/bin/resources", "/usr/bin"}},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(resourceBundleCandidates(c.executable, c.codeBinary), c.candidates) << c.name;
  }
}

TEST(ResourceBundleTest, AnInstalledApplicationFindsItsBundleInItsDataFolder) {
  const platform::testing::TemporaryFolder prefix;
  const auto installed = prefix / "share" / "sayl" / std::string(ResourceBundle::bundleName);
  std::filesystem::create_directories(installed);
  std::filesystem::create_directories(prefix / "bin");

  const auto executable = prefix / "bin" / "sayl";
  const auto bundle = findResourceBundle(resourceBundleCandidates(executable, executable));
  ASSERT_TRUE(bundle);
  EXPECT_EQ(bundle->path(), installed);
}

TEST(ResourceBundleTest, TheBuildPlacesTheBundleWhereTheApplicationLooks) {
  const std::filesystem::path executable = SAYL_EXECUTABLE;
  const auto bundle = findResourceBundle(resourceBundleCandidates(executable, executable));
  ASSERT_TRUE(bundle) << "no bundle beside " << executable;
  EXPECT_EQ(bundle->path(),
            executable.parent_path() / "resources" / std::string(ResourceBundle::bundleName));
}

TEST(ResourceBundleTest, AMissingBundleIsAnErrorTheCallerGetsOnEveryUse) {
  // This test executable has no bundle beside it.
  for (int use = 0; use < 2; ++use) {
    try {
      corvaneResourceBundle();
      FAIL() << "a bundle was found beside the test";
    } catch (const ResourceBundleError& error) {
      EXPECT_EQ(error.kind(), ResourceBundleErrorKind::bundleNotFound);
      EXPECT_STREQ(error.what(), "unable to find bundle named Corvane_Corvane");
    }
  }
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
