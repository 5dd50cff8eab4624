#include "platform/store/defaults_location.h"

#include <map>
#include <string>

#include <gtest/gtest.h>

#include "platform/files/atomic_file.h"

namespace platform::store {
namespace {

struct Environment {
  const char* name;
  std::map<std::string, std::string> variables;
  const char* expectedFile;
};

class StandardDefaultsFileTest : public ::testing::TestWithParam<Environment> {};

TEST_P(StandardDefaultsFileTest, FollowsTheXdgConfigRules) {
  const auto& variables = GetParam().variables;
  const auto lookup = [&variables](const std::string& name) -> std::optional<std::string> {
    const auto found = variables.find(name);
    if (found == variables.end()) return std::nullopt;
    return found->second;
  };
  EXPECT_EQ(standardDefaultsFile(lookup), std::filesystem::path(GetParam().expectedFile));
}

INSTANTIATE_TEST_SUITE_P(
    Environments, StandardDefaultsFileTest,
    ::testing::Values(Environment{"AbsoluteConfigHome",
                                  {{"XDG_CONFIG_HOME", "/cfg"}, {"HOME", "/home/ann"}},
                                  "/cfg/sayl/defaults.json"},
                      Environment{"UnsetConfigHome",
                                  {{"HOME", "/home/ann"}},
                                  "/home/ann/.config/sayl/defaults.json"},
                      Environment{"EmptyConfigHome",
                                  {{"XDG_CONFIG_HOME", ""}, {"HOME", "/home/ann"}},
                                  "/home/ann/.config/sayl/defaults.json"},
                      Environment{"RelativeConfigHome",
                                  {{"XDG_CONFIG_HOME", "cfg"}, {"HOME", "/home/ann"}},
                                  "/home/ann/.config/sayl/defaults.json"},
                      Environment{"AbsoluteConfigHomeWithoutHome",
                                  {{"XDG_CONFIG_HOME", "/cfg"}},
                                  "/cfg/sayl/defaults.json"}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(StandardDefaultsFileTest, NoAbsoluteFolderAtAllIsAFileError) {
  const auto relativeHome = [](const std::string& name) -> std::optional<std::string> {
    if (name == "HOME") return "ann";
    return std::nullopt;
  };
  EXPECT_THROW(standardDefaultsFile(relativeHome), files::FileError);
}

struct DataEnvironment {
  const char* name;
  std::map<std::string, std::string> variables;
  const char* expectedFolder;
};

void PrintTo(const DataEnvironment& environment, std::ostream* out) { *out << environment.name; }

class ApplicationSupportFolderTest : public ::testing::TestWithParam<DataEnvironment> {};

TEST_P(ApplicationSupportFolderTest, FollowsTheXdgDataRules) {
  const auto& variables = GetParam().variables;
  const auto lookup = [&variables](const std::string& name) -> std::optional<std::string> {
    const auto found = variables.find(name);
    if (found == variables.end()) return std::nullopt;
    return found->second;
  };
  EXPECT_EQ(applicationSupportFolder(lookup), std::filesystem::path(GetParam().expectedFolder));
}

INSTANTIATE_TEST_SUITE_P(
    Environments, ApplicationSupportFolderTest,
    ::testing::Values(
        DataEnvironment{
            "AbsoluteDataHome", {{"XDG_DATA_HOME", "/data"}, {"HOME", "/home/ann"}}, "/data/sayl"},
        DataEnvironment{"UnsetDataHome", {{"HOME", "/home/ann"}}, "/home/ann/.local/share/sayl"},
        DataEnvironment{"RelativeDataHome",
                        {{"XDG_DATA_HOME", "data"}, {"HOME", "/home/ann"}},
                        "/home/ann/.local/share/sayl"}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(ApplicationSupportFolderTest, NoAbsoluteFolderAtAllIsAFileError) {
  const auto nothing = [](const std::string&) -> std::optional<std::string> {
    return std::nullopt;
  };
  EXPECT_THROW(applicationSupportFolder(nothing), files::FileError);
}

}  // namespace
}  // namespace platform::store
