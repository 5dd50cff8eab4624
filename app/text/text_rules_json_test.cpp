#include "app/text/text_rules_json.h"

#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "app/text/synced_setting.h"

namespace sayl {
namespace {

const platform::Uuid ruleID = *platform::Uuid::fromString("04db3a92-6cea-44ac-9d00-c6043f0124d5");

TEST(TextRulesJsonTest, WritesTheStoredFormInKeyOrder) {
  EXPECT_EQ(encodeTextCleanupRules({TextCleanupRule{ruleID, "\\bum\\b", true, false, "label"}}),
            R"([{"id":"04DB3A92-6CEA-44AC-9D00-C6043F0124D5","pattern":"\\bum\\b",)"
            R"("isEnabled":true,"isDefault":false}])");
  EXPECT_EQ(encodeWordRemappings({WordRemapping{ruleID, false, "gpt", "GPT"}}),
            R"([{"id":"04DB3A92-6CEA-44AC-9D00-C6043F0124D5","isEnabled":false,)"
            R"("match":"gpt","replacement":"GPT"}])");
  EXPECT_EQ(encodeSnippets({Snippet{ruleID, true, "brb", "be right back"}}),
            R"([{"id":"04DB3A92-6CEA-44AC-9D00-C6043F0124D5","isEnabled":true,)"
            R"("trigger":"brb","expansion":"be right back"}])");
}

TEST(TextRulesJsonTest, RoundTripsAndDropsTheLabel) {
  const std::vector<TextCleanupRule> rules{TextCleanupRule{ruleID, "x", false, true, "label"}};
  const auto decoded = decodeTextCleanupRules(encodeTextCleanupRules(rules));
  ASSERT_TRUE(decoded);
  ASSERT_EQ(decoded->size(), 1u);
  EXPECT_EQ(decoded->front().label, std::nullopt);
  EXPECT_EQ(decoded->front().pattern, "x");
  EXPECT_TRUE(decoded->front().isDefault);
  const std::vector<Snippet> snippets{Snippet{platform::Uuid::random(), false, "a", "b\n"}};
  EXPECT_EQ(decodeSnippets(encodeSnippets(snippets)), snippets);
  const std::vector<WordRemapping> remappings{
      WordRemapping{platform::Uuid::random(), true, "a", "$1"}};
  EXPECT_EQ(decodeWordRemappings(encodeWordRemappings(remappings)), remappings);
}

struct UnreadableCase {
  const char* name;
  const char* json;
};

class UnreadableRemappingsTest : public ::testing::TestWithParam<UnreadableCase> {};

TEST_P(UnreadableRemappingsTest, TheWholeListIsUnreadable) {
  EXPECT_EQ(decodeWordRemappings(GetParam().json), std::nullopt);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, UnreadableRemappingsTest,
    ::testing::Values(
        UnreadableCase{"NotJson", "[{"},
        UnreadableCase{"NotAnArray", R"({"id":"04DB3A92-6CEA-44AC-9D00-C6043F0124D5"})"},
        UnreadableCase{
            "OneElementLacksIsEnabled",
            R"([{"id":"04DB3A92-6CEA-44AC-9D00-C6043F0124D5","isEnabled":true,)"
            R"("match":"a","replacement":"b"},)"
            R"({"id":"04DB3A92-6CEA-44AC-9D00-C6043F0124D6","match":"a","replacement":"b"}])"},
        UnreadableCase{"MistypedBoolean",
                       R"([{"id":"04DB3A92-6CEA-44AC-9D00-C6043F0124D5","isEnabled":1,)"
                       R"("match":"a","replacement":"b"}])"},
        UnreadableCase{"BadIdentifier",
                       R"([{"id":"nope","isEnabled":true,"match":"a","replacement":"b"}])"}),
    [](const ::testing::TestParamInfo<UnreadableCase>& info) {
      return std::string(info.param.name);
    });

TEST(TextRulesJsonTest, UnknownKeysAreIgnoredAndLowerCaseIdentifiersRead) {
  const auto decoded =
      decodeSnippets(R"([{"expansion":"b","trigger":"a","isEnabled":true,"extra":3,)"
                     R"("id":"04db3a92-6cea-44ac-9d00-c6043f0124d5"}])");
  ASSERT_TRUE(decoded);
  EXPECT_EQ(decoded->front().id, ruleID);
  EXPECT_EQ(decodeTextCleanupRules("[]"), std::vector<TextCleanupRule>{});
}

TEST(SyncedSettingTest, KeysOfEachSetting) {
  EXPECT_EQ(storeKey(SyncedSetting::wordRemappings), "sayl.sync.wordRemappings.v1");
  EXPECT_EQ(storeKey(SyncedSetting::customRules), "sayl.sync.customRules.v1");
  EXPECT_EQ(storeKey(SyncedSetting::disabledDefaultRuleIDs), "sayl.sync.disabledDefaultRuleIDs.v1");
  EXPECT_EQ(storeKey(SyncedSetting::snippets), "sayl.sync.snippets.v1");
  EXPECT_EQ(storeKey(SyncedSetting::spellingVariant), "sayl.sync.spellingVariant.v1");
  EXPECT_EQ(lastAppliedKey(SyncedSetting::snippets), "sync.lastApplied.sayl.sync.snippets.v1");
}

}  // namespace
}  // namespace sayl
