#include "whisper/shell/model_support_fetch.h"

#include <gtest/gtest.h>

#include "engine/models/hub_request.h"
#include "engine/models/model_registry.h"
#include "platform/net/testing/test_hub.h"
#include "platform/testing/temporary_folder.h"
#include "whisper/decoding/constants.h"

namespace model_support_fetch_test {
namespace {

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
  const auto config = fetch("*config.json");
  EXPECT_EQ(config.modelSupport("anything").defaultModel, "openai_whisper-small");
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

}  // namespace
}  // namespace model_support_fetch_test
