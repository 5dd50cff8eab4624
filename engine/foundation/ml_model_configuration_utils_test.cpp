#include "engine/foundation/ml_model_configuration_utils.h"

#include <gtest/gtest.h>

#include <map>
#include <string>

namespace corvane {
namespace {

namespace utils = MLModelConfigurationUtils;

utils::EnvironmentLookup environment(std::map<std::string, std::string> variables) {
  return [variables = std::move(variables)](const char* name) -> const char* {
    const auto found = variables.find(name);
    return found == variables.end() ? nullptr : found->second.c_str();
  };
}

TEST(ModelsDirectoryTest, FollowsTheDataFolder) {
  struct Case {
    std::map<std::string, std::string> variables;
    std::string expected;
  };
  const std::vector<Case> cases{
      {{{"XDG_DATA_HOME", "/data"}, {"HOME", "/home/u"}}, "/data/Corvane/Models"},
      {{{"XDG_DATA_HOME", "relative"}, {"HOME", "/home/u"}}, "/home/u/.local/share/Corvane/Models"},
      {{{"HOME", "/home/u"}}, "/home/u/.local/share/Corvane/Models"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(utils::modelsDirectory(environment(c.variables)), c.expected);
  }
}

TEST(ModelsDirectoryTest, RepositoryFolderIsAppended) {
  const auto lookup = environment({{"XDG_DATA_HOME", "/data"}});
  EXPECT_EQ(utils::modelsDirectory(lookup, "silero-vad"), "/data/Corvane/Models/silero-vad");
  EXPECT_EQ(utils::modelsDirectory(lookup, "parakeet-eou/160ms"),
            "/data/Corvane/Models/parakeet-eou/160ms");
  for (const char* bad : {"", "/etc", "../escape", "a/../../b"}) {
    EXPECT_THROW(utils::modelsDirectory(lookup, bad), std::invalid_argument) << bad;
  }
}

TEST(ModelsDirectoryTest, NeverFallsBackToTheTemporaryFolder) {
  // Without XDG_DATA_HOME or HOME the account's home folder answers; a process without one gets
  // an error, not a shared folder such as /tmp.
  try {
    const auto folder = utils::modelsDirectory(environment({}));
    EXPECT_TRUE(folder.is_absolute());
    EXPECT_FALSE(folder.string().starts_with("/tmp"));
    EXPECT_TRUE(folder.string().ends_with("/.local/share/Corvane/Models")) << folder;
  } catch (const ModelsDirectoryError& error) {
    EXPECT_EQ(error.kind(), ModelsDirectoryErrorKind::noApplicationSupportFolder);
  }
}

TEST(DefaultConfigurationTest, KeepsComputeUnitsAndAllowsLowPrecision) {
  const auto configuration = utils::defaultConfiguration(platform::ml::MLComputeUnits::cpuOnly);
  EXPECT_EQ(configuration.computeUnits, platform::ml::MLComputeUnits::cpuOnly);
  EXPECT_TRUE(configuration.allowLowPrecisionAccumulationOnGPU);
}

}  // namespace
}  // namespace corvane
