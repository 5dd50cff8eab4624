#include "whisper/shell/model_support_fetch.h"

#include <gtest/gtest.h>

#include "engine/models/hub_request.h"
#include "engine/models/model_registry.h"
#include "platform/net/testing/test_hub.h"
#include "platform/testing/temporary_folder.h"
#include "whisper/core/logging.h"
#include "whisper/decoding/constants.h"

namespace model_support_fetch_test {
namespace {

using ferrowind::Logging;

constexpr const char* repo = "ferrowindinc/larkspur-coreml";

std::string supportTable(const std::string& defaultModel) {
  return R"({"name":"larkspur-coreml","version":"0.3","device_support":[{"identifiers":[""],)"
         R"("models":{"default":")" +
         defaultModel + R"(","supported":[")" + defaultModel + R"("]}}]})";
}

class ModelSupportFetchTest : public ::testing::Test {
 protected:
  ModelSupportFetchTest() {
    corvane::ModelRegistry::setBaseURL(hub.baseURL());
    corvane::DownloadUtils::setOfflineMode(false);
  }

  larkspur::ModelSupportConfig fetch(const std::string& name) {
    return larkspur::fetchModelSupportConfig(repo, base.path(), std::nullopt, name, hub.baseURL());
  }

  platform::net::testing::TestHub hub;
  platform::testing::TemporaryFolder base;
};

TEST_F(ModelSupportFetchTest, TheRepositorysTableIsReadAndTheFirstOfSeveralIsTaken) {
  hub.addFile(repo, "main", "config.json", supportTable("openai_whisper-small"));
  hub.addFile(repo, "main", "old/config.json", supportTable("openai_whisper-tiny"));
  std::vector<std::string> lines;
  Logging::shared().setLoggingCallback([&](const std::string& line) { lines.push_back(line); });
  Logging::shared().setLogLevel(Logging::LogLevel::info);
  const auto config = fetch("*config.json");
  Logging::shared().setLoggingCallback(nullptr);
  Logging::shared().setLogLevel(Logging::LogLevel::none);
  EXPECT_EQ(config.modelSupport("anything").defaultModel, "openai_whisper-small");
  EXPECT_EQ(lines, std::vector<std::string>{
                       "Multiple config files found (2): [\"config.json\", \"old/config.json\"]. "
                       "Using first matching file: config.json"});
}

TEST_F(ModelSupportFetchTest, WithoutAUsableTableTheBuiltInOneAnswers) {
  const auto& fallback = larkspur::Constants::fallbackModelSupportConfig();
  EXPECT_EQ(fetch("config.json").encoded(), fallback.encoded());  // none listed
  hub.addFile(repo, "main", "config.json", "{\"name\": 3}");
  EXPECT_EQ(fetch("config.json").encoded(), fallback.encoded());  // not a table
  corvane::ModelRegistry::setBaseURL("http://127.0.0.1:9");
  EXPECT_EQ(larkspur::fetchModelSupportConfig(repo, base.path(), std::nullopt, "config.json",
                                              "http://127.0.0.1:9")
                .encoded(),
            fallback.encoded());  // no hub
}

TEST(ModelSupportForDevice, AnswersFromTheGivenTableOrTheBuiltInOne) {
  // A device's disabled models are the table's other models.
  const larkspur::ModelSupportConfig given(
      "own-models", "1",
      {{std::nullopt, {"Board7"}, {"openai_whisper-small", {"openai_whisper-small"}, {}}},
       {std::nullopt,
        {"Board8"},
        {"openai_whisper-tiny", {"openai_whisper-tiny", "openai_whisper-small"}, {}}}},
      false);
  const struct {
    const char* device;
    std::optional<larkspur::ModelSupportConfig> config;
    larkspur::DefaultAndDisabledModels expected;
  } cases[] = {
      {"Board7,1", given, {"openai_whisper-small", {"openai_whisper-tiny"}}},
      {"Board8,1", given, {"openai_whisper-tiny", {}}},
      {"Board9,1", given, {"openai_whisper-base", {}}},  // no row: the table's default
      {"no-such-device", std::nullopt, {"openai_whisper-base", {}}},
  };
  for (const auto& c : cases) {
    const larkspur::ModelSupport support = larkspur::modelSupportForDevice(c.device, c.config);
    EXPECT_EQ(support.defaultModel, c.expected.defaultModel) << c.device;
    EXPECT_EQ(support.disabled, c.expected.disabled) << c.device;
    const auto pair = larkspur::defaultAndDisabledModels(c.device, c.config);
    EXPECT_EQ(pair.defaultModel, c.expected.defaultModel) << c.device;
    EXPECT_EQ(pair.disabled, c.expected.disabled) << c.device;
  }
  EXPECT_EQ(larkspur::modelSupportForDevice("Board7,1", given).supported,
            std::vector<std::string>{"openai_whisper-small"});
}

TEST(AvailableModelNames, KeepsTopFoldersNamingASizeOrderedBySizeThenText) {
  using Names = std::vector<std::string>;
  const struct {
    Names paths;
    Names names;
  } cases[] = {
      {{"openai_whisper-base/AudioEncoder.mlmodelc/weights/weight.bin",
        "openai_whisper-base/config.json", "openai_whisper-tiny.en/TextDecoder.mlmodelc",
        "speaker-models/weights.bin", "config.json"},
       {"openai_whisper-tiny.en", "openai_whisper-base"}},
      {{"openai_whisper-tiny.en/a", "openai_whisper-tiny/a", "distil-whisper_large-v3/a",
        "openai_whisper-large-v3_turbo/a", "openai_whisper-small_216MB/a",
        "openai_whisper-medium.en/a"},
       {"openai_whisper-tiny", "openai_whisper-tiny.en", "openai_whisper-medium.en",
        "distil-whisper_large-v3", "openai_whisper-large-v3_turbo"}},
      {{"README.md", "notes/tiny"}, {}},
      {{}, {}},
  };
  for (const auto& c : cases) EXPECT_EQ(larkspur::availableModelNames(c.paths), c.names);
}

}  // namespace
}  // namespace model_support_fetch_test
