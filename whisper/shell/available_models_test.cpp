#include "whisper/shell/available_models.h"

#include <gtest/gtest.h>

#include "engine/models/hub_request.h"
#include "engine/models/model_registry.h"
#include "platform/net/testing/test_hub.h"
#include "platform/testing/temporary_folder.h"
#include "whisper/shell/larkspur.h"

namespace available_models_test {
namespace {

using Names = std::vector<std::string>;
constexpr const char* repo = "ferrowindinc/larkspur-coreml";

TEST(FormatModelFiles, OrdersByTheSizeEachNameHolds) {
  const struct {
    const char* name;
    Names files;
    Names formatted;
  } cases[] = {
      {"sizes in their order, the longest size name winning",
       {"openai_whisper-large-v3", "openai_whisper-tiny.en", "openai_whisper-base",
        "openai_whisper-tiny", "openai_whisper-large-v3-v20240930_626MB",
        "distil-whisper_distil-large-v3", "openai_whisper-large-v2"},
       {"openai_whisper-tiny", "openai_whisper-tiny.en", "openai_whisper-base",
        "openai_whisper-large-v2", "distil-whisper_distil-large-v3", "openai_whisper-large-v3",
        "openai_whisper-large-v3-v20240930_626MB"}},
      {"a size inside another word is no size; unknown names go last",
       {"openai_whisper-smallish", "custom-model", "openai_whisper-small"},
       {"openai_whisper-small", "custom-model", "openai_whisper-smallish"}},
      {"each name once", {"openai_whisper-base", "openai_whisper-base"}, {"openai_whisper-base"}},
      {"nothing", {}, {}},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(larkspur::formatModelFiles(c.files), c.formatted) << c.name;
  }
}

class FetchAvailableModelsTest : public ::testing::Test {
 protected:
  FetchAvailableModelsTest() {
    corvane::ModelRegistry::setBaseURL(hub.baseURL());
    corvane::DownloadUtils::setOfflineMode(false);
    // The hub's table gives every device these models.
    hub.addFile(repo, "main", "config.json",
                R"({"name":"larkspur-coreml","version":"0.3","device_support":[{"identifiers":)"
                R"([""],"models":{"default":"openai_whisper-base","supported":[)"
                R"("openai_whisper-large-v3","openai_whisper-tiny","openai_whisper-base",)"
                R"("openai_whisper-tiny.en","distil-whisper_distil-large-v3"]}}]})");
  }

  Names fetch(const Names& globs) {
    return larkspur::fetchAvailableModels(repo, globs, base.path(), std::nullopt, "config.json",
                                          hub.baseURL(), "AnyDevice1,1");
  }

  platform::net::testing::TestHub hub;
  platform::testing::TemporaryFolder base;
};

TEST_F(FetchAvailableModelsTest, TheHubsTableAnswersWhatMatchesAnyPattern) {
  EXPECT_EQ(fetch({"*tiny*", "openai_*", "*tiny.en"}),
            (Names{"openai_whisper-tiny", "openai_whisper-tiny.en", "openai_whisper-base",
                   "openai_whisper-large-v3"}));
  EXPECT_EQ(fetch({"*distil*"}), Names{"distil-whisper_distil-large-v3"});
  EXPECT_TRUE(fetch({"*medium*"}).empty());
  EXPECT_TRUE(fetch({}).empty());
  // The table came from the hub, listed and fetched through the hub client.
  EXPECT_FALSE(hub.requestsFor(hub.resolveTarget(repo, "main", "config.json")).empty());
}

TEST_F(FetchAvailableModelsTest, TheFacadeAsksForThisDeviceAndNeverFails) {
  // Every device matches the hub's table, so the facade's answer is the table's.
  EXPECT_EQ(larkspur::Larkspur::fetchAvailableModels(repo, {"*base"}, base.path(), std::nullopt,
                                                     "config.json", hub.baseURL()),
            Names{"openai_whisper-base"});
  // No hub: the built-in table answers, and nothing is thrown.
  EXPECT_NO_THROW(larkspur::Larkspur::fetchAvailableModels(repo, {"*"}, base.path(), std::nullopt,
                                                           "config.json", "http://127.0.0.1:9"));
}

}  // namespace
}  // namespace available_models_test
