#include "app/text/text_cleanup_manager.h"

#include <QTemporaryDir>

#include <memory>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "app/common/transcription_language_hint.h"
#include "app/text/text_rules_json.h"
#include "platform/store/user_defaults.h"
#include "platform/testing/bytes.h"

namespace sayl {
namespace {

using platform::store::DefaultsArray;
using platform::store::DefaultsData;
using platform::store::DefaultsValue;
using platform::store::UserDefaults;

constexpr const char* uhID = "04DB3A92-6CEA-44AC-9D00-C6043F0124D5";
constexpr const char* likeID = "3DB3BDBD-0995-4ED1-A99E-91D737AE754A";
constexpr const char* basicallyID = "C58D320C-2636-4B3C-9E93-73E273C71E6F";
constexpr const char* actuallyID = "722B6626-F408-4124-97FA-EDE4C959633D";

using platform::testing::bytesOf;

// Each test has its own store file and language hint; a manager is made when a test asks.
class TextCleanupManagerTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(folder_.isValid());
    defaults_ = std::make_unique<UserDefaults>(folder_.filePath("defaults.json").toStdString());
  }

  TextCleanupManager& manager() {
    if (!manager_) {
      manager_ = std::make_unique<TextCleanupManager>(*defaults_, hint_);
      manager_->setOnSettingPersisted(
          [this](SyncedSetting setting) { reported_.push_back(setting); });
    }
    return *manager_;
  }

  UserDefaults& defaults() { return *defaults_; }
  const std::vector<SyncedSetting>& reported() const { return reported_; }

  std::optional<std::vector<TextCleanupRule>> storedCustomRules() const {
    const auto data = defaults_->dataForKey(TextCleanupManager::customRulesKey);
    if (!data) return std::nullopt;
    return decodeTextCleanupRules(std::string(data->begin(), data->end()));
  }

  std::optional<DefaultsValue> stored(const char* key) const { return defaults_->object(key); }

  std::vector<bool> ruleStates() {
    std::vector<bool> states;
    for (const TextCleanupRule& rule : manager().rules()) states.push_back(rule.isEnabled);
    return states;
  }

 private:
  QTemporaryDir folder_;
  std::unique_ptr<UserDefaults> defaults_;
  TranscriptionLanguageHint hint_{[] { return std::string("en"); }};
  std::unique_ptr<TextCleanupManager> manager_;
  std::vector<SyncedSetting> reported_;
};

TEST_F(TextCleanupManagerTest, WithNothingStoredEverySettingHasItsInitialValue) {
  EXPECT_TRUE(manager().isEnabled());
  EXPECT_TRUE(manager().autoCapitalize());
  EXPECT_TRUE(manager().restoreLoanwordAccents());
  EXPECT_EQ(manager().spellingVariant(), SpellingVariant::automatic);
  EXPECT_EQ(manager().rules(), defaultCleanupRules());
  EXPECT_EQ(ruleStates(), (std::vector<bool>{true, true, true, true, true, true, true, true, false,
                                             false, false}));
  EXPECT_TRUE(manager().remappings().empty());
  EXPECT_TRUE(manager().snippets().empty());
  EXPECT_TRUE(manager().hasActiveCleanup());
  EXPECT_FALSE(stored(TextCleanupManager::customRulesKey));  // loading writes nothing
}

TEST_F(TextCleanupManagerTest, AStoredEmptyDisabledListTurnsEveryBuiltInRuleOn) {
  defaults().set(TextCleanupManager::disabledDefaultIDsKey, DefaultsArray{});
  EXPECT_EQ(ruleStates(), std::vector<bool>(11, true));
}

TEST_F(TextCleanupManagerTest, DisabledIdentifiersCompareExactly) {
  defaults().set(TextCleanupManager::disabledDefaultIDsKey,
                 DefaultsArray{"04db3a92-6cea-44ac-9d00-c6043f0124d5", likeID});
  EXPECT_EQ(ruleStates(),
            (std::vector<bool>{true, true, true, true, true, true, true, true, false, true, true}));
}

TEST_F(TextCleanupManagerTest, ADisabledListOfAnotherKindCountsAsAbsent) {
  defaults().set(TextCleanupManager::disabledDefaultIDsKey, DefaultsArray{uhID, 3});
  EXPECT_EQ(ruleStates()[0], true);
  EXPECT_EQ(ruleStates()[8], false);
}

TEST_F(TextCleanupManagerTest, UnreadableCustomRulesLeaveTheBuiltInsUntilTheNextSave) {
  for (const char* json : {"not json", R"([{"id":"04DB3A92-6CEA-44AC-9D00-C6043F0124D5"}])"}) {
    defaults().set(TextCleanupManager::customRulesKey, bytesOf(json));
    TranscriptionLanguageHint hint([] { return std::string("en"); });
    TextCleanupManager loaded(defaults(), hint);
    EXPECT_EQ(loaded.rules().size(), 11u) << json;
    EXPECT_EQ(defaults().dataForKey(TextCleanupManager::customRulesKey), bytesOf(json));
  }
  manager().addCustomRule("\\bsort of\\b");
  ASSERT_TRUE(storedCustomRules());
  EXPECT_EQ(storedCustomRules()->size(), 1u);
}

TEST_F(TextCleanupManagerTest, StoredCustomRulesFollowTheBuiltInsAsStored) {
  const TextCleanupRule custom{platform::Uuid::random(), "\\bkinda\\b", false, false, std::nullopt};
  const std::string json = encodeTextCleanupRules({custom});
  defaults().set(TextCleanupManager::customRulesKey, json);  // a string holding the JSON reads too
  ASSERT_EQ(manager().rules().size(), 12u);
  EXPECT_EQ(manager().rules().back(), custom);
  EXPECT_EQ(manager().customRules(), std::vector<TextCleanupRule>{custom});
  EXPECT_EQ(manager().defaultRules().size(), 11u);
}

TEST_F(TextCleanupManagerTest, ScalarSettingsReadLeniently) {
  defaults().set(TextCleanupManager::enabledKey, "no");
  defaults().set(TextCleanupManager::autoCapitalizeKey, 0);
  defaults().set(TextCleanupManager::restoreLoanwordAccentsKey, 0);  // only a Boolean counts
  defaults().set(TextCleanupManager::spellingVariantKey, "British");
  EXPECT_FALSE(manager().isEnabled());
  EXPECT_FALSE(manager().autoCapitalize());
  EXPECT_TRUE(manager().restoreLoanwordAccents());
  EXPECT_EQ(manager().spellingVariant(), SpellingVariant::automatic);
}

TEST_F(TextCleanupManagerTest, StoredListsLoad) {
  const WordRemapping remapping{platform::Uuid::random(), true, "gpt", "GPT"};
  defaults().set(TextCleanupManager::remappingsKey, bytesOf(encodeWordRemappings({remapping})));
  defaults().set(TextCleanupManager::snippetsKey, bytesOf("[{]"));
  EXPECT_EQ(manager().remappings(), std::vector<WordRemapping>{remapping});
  EXPECT_TRUE(manager().snippets().empty());
}

TEST_F(TextCleanupManagerTest, TurningABuiltInRuleOffWritesBothKeysAndReportsTheDisabledList) {
  const TextCleanupRule custom{platform::Uuid::random(), "x", true, false, std::nullopt};
  defaults().set(TextCleanupManager::customRulesKey, bytesOf(encodeTextCleanupRules({custom})));
  manager().toggleRule(defaultCleanupRules()[0]);
  EXPECT_FALSE(manager().rules()[0].isEnabled);
  EXPECT_EQ(stored(TextCleanupManager::disabledDefaultIDsKey),
            DefaultsValue(DefaultsArray{uhID, likeID, basicallyID, actuallyID}));
  EXPECT_EQ(storedCustomRules(), std::vector<TextCleanupRule>{custom});
  EXPECT_EQ(reported(), std::vector<SyncedSetting>{SyncedSetting::disabledDefaultRuleIDs});
}

TEST_F(TextCleanupManagerTest, TogglingACustomRuleReportsTheCustomRules) {
  manager().addCustomRule("x");
  const TextCleanupRule added = manager().rules().back();
  manager().toggleRule(added);
  EXPECT_FALSE(manager().rules().back().isEnabled);
  EXPECT_EQ(reported(),
            (std::vector<SyncedSetting>{SyncedSetting::customRules, SyncedSetting::customRules}));
}

TEST_F(TextCleanupManagerTest, TogglingAnUnknownRuleWritesAndReportsNothing) {
  manager().toggleRule(TextCleanupRule{platform::Uuid::random(), "x", true, false, std::nullopt});
  EXPECT_FALSE(stored(TextCleanupManager::disabledDefaultIDsKey));
  EXPECT_TRUE(reported().empty());
}

TEST_F(TextCleanupManagerTest, AddedRulesKeepThePatternAsTyped) {
  manager().addCustomRule("  \\bkinda\\b ");
  const TextCleanupRule& added = manager().rules().back();
  EXPECT_EQ(added.pattern, "  \\bkinda\\b ");
  EXPECT_TRUE(added.isEnabled);
  EXPECT_FALSE(added.isDefault);
  EXPECT_EQ(added.label, std::nullopt);
  EXPECT_EQ(manager().ruleProblem(added.id), std::nullopt);
}

TEST_F(TextCleanupManagerTest, DeletingABuiltInRuleDoesNothing) {
  manager().deleteRule(defaultCleanupRules()[0]);
  EXPECT_EQ(manager().rules().size(), 11u);
  EXPECT_TRUE(reported().empty());
  EXPECT_FALSE(stored(TextCleanupManager::customRulesKey));
}

TEST_F(TextCleanupManagerTest, DeletingSavesEvenWhenNothingMatched) {
  manager().deleteRule(TextCleanupRule{platform::Uuid::random(), "x", true, false, std::nullopt});
  manager().deleteRemapping(WordRemapping{platform::Uuid::random(), true, "a", "b"});
  manager().deleteSnippet(Snippet{platform::Uuid::random(), true, "a", "b"});
  EXPECT_EQ(reported(),
            (std::vector<SyncedSetting>{SyncedSetting::customRules, SyncedSetting::wordRemappings,
                                        SyncedSetting::snippets}));
  EXPECT_EQ(defaults().dataForKey(TextCleanupManager::remappingsKey), bytesOf("[]"));
}

TEST_F(TextCleanupManagerTest, RemappingEditsSaveAndReport) {
  manager().addRemapping(" gpt ", "GPT");
  ASSERT_EQ(manager().remappings().size(), 1u);
  WordRemapping edited = manager().remappings().front();
  EXPECT_EQ(edited.match, " gpt ");
  edited.replacement = "ChatGPT";
  manager().updateRemapping(edited);
  manager().updateRemapping(
      WordRemapping{platform::Uuid::random(), true, "x", "y"});  // unknown: nothing
  EXPECT_EQ(manager().remappings(), std::vector<WordRemapping>{edited});
  const auto data = defaults().dataForKey(TextCleanupManager::remappingsKey);
  EXPECT_EQ(decodeWordRemappings(std::string(data->begin(), data->end())),
            std::vector<WordRemapping>{edited});
  EXPECT_EQ(reported(), (std::vector<SyncedSetting>{SyncedSetting::wordRemappings,
                                                    SyncedSetting::wordRemappings}));
  manager().deleteRemapping(edited);
  EXPECT_TRUE(manager().remappings().empty());
}

TEST_F(TextCleanupManagerTest, AListThatCannotBeEncodedKeepsTheStoredValueButIsStillReported) {
  manager().addRemapping("gpt", "GPT");
  const auto before = defaults().dataForKey(TextCleanupManager::remappingsKey);
  manager().addRemapping("bad \xFF bytes", "x");
  EXPECT_EQ(defaults().dataForKey(TextCleanupManager::remappingsKey), before);
  EXPECT_EQ(reported(), std::vector<SyncedSetting>(2, SyncedSetting::wordRemappings));
}

TEST_F(TextCleanupManagerTest, SnippetEditsSaveAndReport) {
  Snippet snippet{platform::Uuid::random(), true, "brb", "be right back"};
  manager().upsertSnippet(snippet);
  snippet.expansion = "back soon";
  manager().upsertSnippet(snippet);
  manager().toggleSnippet(snippet);
  manager().toggleSnippet(Snippet{platform::Uuid::random(), true, "x", "y"});  // unknown: nothing
  ASSERT_EQ(manager().snippets().size(), 1u);
  EXPECT_EQ(manager().snippets().front().expansion, "back soon");
  EXPECT_FALSE(manager().snippets().front().isEnabled);
  EXPECT_EQ(reported(), std::vector<SyncedSetting>(3, SyncedSetting::snippets));
  manager().deleteSnippet(snippet);
  EXPECT_TRUE(manager().snippets().empty());
}

TEST_F(TextCleanupManagerTest, ScalarAssignmentsWriteEvenWhenUnchanged) {
  int variantSignals = 0;
  QObject::connect(&manager(), &TextCleanupManager::spellingVariantChanged,
                   [&] { ++variantSignals; });
  manager().setSpellingVariant(SpellingVariant::automatic);
  EXPECT_EQ(stored(TextCleanupManager::spellingVariantKey), DefaultsValue("automatic"));
  EXPECT_EQ(reported(), std::vector<SyncedSetting>{SyncedSetting::spellingVariant});
  EXPECT_EQ(variantSignals, 0);
  manager().setSpellingVariant(SpellingVariant::british);
  EXPECT_EQ(variantSignals, 1);

  int enabledSignals = 0;
  QObject::connect(&manager(), &TextCleanupManager::isEnabledChanged, [&] { ++enabledSignals; });
  manager().setIsEnabled(true);
  manager().setAutoCapitalize(true);
  manager().setRestoreLoanwordAccents(false);
  EXPECT_EQ(stored(TextCleanupManager::enabledKey), DefaultsValue(true));
  EXPECT_EQ(stored(TextCleanupManager::autoCapitalizeKey), DefaultsValue(true));
  EXPECT_EQ(stored(TextCleanupManager::restoreLoanwordAccentsKey), DefaultsValue(false));
  EXPECT_EQ(enabledSignals, 0);
  EXPECT_EQ(reported().size(), 2u);  // the three switches are not synced
}

TEST_F(TextCleanupManagerTest, PlainListAssignmentsPersistNothingAndNotifyOnlyOnChange) {
  int remappingSignals = 0;
  QObject::connect(&manager(), &TextCleanupManager::remappingsChanged, [&] { ++remappingSignals; });
  const std::vector<WordRemapping> list{WordRemapping{platform::Uuid::random(), true, "a", "b"}};
  manager().setRemappings(list);
  manager().setRemappings(list);
  EXPECT_EQ(remappingSignals, 1);
  EXPECT_FALSE(stored(TextCleanupManager::remappingsKey));
  manager().saveRemappings();
  EXPECT_EQ(reported(), std::vector<SyncedSetting>{SyncedSetting::wordRemappings});
}

TEST_F(TextCleanupManagerTest, ReplacingCustomRulesKeepsBuiltInsAndDropsReceivedBuiltIns) {
  manager().toggleRule(defaultCleanupRules()[1]);
  const TextCleanupRule custom{platform::Uuid::random(), "\\bkinda\\b", true, false, std::nullopt};
  const TextCleanupRule pretendBuiltIn{platform::Uuid::random(), "y", true, true, std::nullopt};
  manager().replaceCustomRules({pretendBuiltIn, custom});
  ASSERT_EQ(manager().rules().size(), 12u);
  EXPECT_FALSE(manager().rules()[1].isEnabled);
  EXPECT_EQ(manager().rules().back(), custom);
  EXPECT_EQ(reported().back(), SyncedSetting::customRules);
}

TEST_F(TextCleanupManagerTest, ApplyingDisabledIdentifiersTouchesOnlyBuiltInRules) {
  manager().addCustomRule("x");
  const std::string customID = manager().rules().back().id.uuidString();
  manager().applyDisabledDefaultRuleIDs({customID});
  EXPECT_EQ(ruleStates(), std::vector<bool>(12, true));
  manager().applyDisabledDefaultRuleIDs({uhID});
  EXPECT_FALSE(manager().rules()[0].isEnabled);
  EXPECT_EQ(TextCleanupManager::disabledDefaultRuleIDs(manager().rules()),
            std::vector<std::string>{uhID});
  EXPECT_EQ(reported().back(), SyncedSetting::disabledDefaultRuleIDs);
}

// A pattern that does not compile (typed, stored, or received from another machine) is kept
// off with a reason, and cannot be switched on.
TEST_F(TextCleanupManagerTest, InvalidCustomPatternsAreKeptOffWithAReason) {
  manager().addCustomRule("(um");
  const TextCleanupRule typed = manager().rules().back();
  EXPECT_FALSE(typed.isEnabled);
  ASSERT_TRUE(manager().ruleProblem(typed.id));
  EXPECT_NE(manager().ruleProblem(typed.id)->find("Invalid regular expression"), std::string::npos);
  manager().toggleRule(typed);
  EXPECT_FALSE(manager().rules().back().isEnabled);

  const TextCleanupRule received{platform::Uuid::random(), "[a-", true, false, std::nullopt};
  manager().replaceCustomRules({received});
  EXPECT_FALSE(manager().rules().back().isEnabled);
  EXPECT_TRUE(manager().ruleProblem(received.id));
  EXPECT_EQ(manager().ruleProblem(typed.id), std::nullopt);  // no longer in the list
  EXPECT_EQ(storedCustomRules()->back().isEnabled, false);
}

struct ActiveCase {
  const char* name;
  bool isEnabled, anyRuleOn, remappingOn, snippetOn, autoCapitalize, restoreAccents;
  SpellingVariant variant;
  bool expected;
};

class HasActiveCleanupTest : public TextCleanupManagerTest,
                             public ::testing::WithParamInterface<ActiveCase> {};

TEST_P(HasActiveCleanupTest, SaysWhetherCleaningCanChangeText) {
  const ActiveCase& c = GetParam();
  std::vector<TextCleanupRule> rules = defaultCleanupRules();
  for (TextCleanupRule& rule : rules) rule.isEnabled = c.anyRuleOn;
  manager().setRules(rules);
  manager().setRemappings({WordRemapping{platform::Uuid::random(), c.remappingOn, "a", "b"}});
  manager().setSnippets({Snippet{platform::Uuid::random(), c.snippetOn, "a", "b"}});
  manager().setIsEnabled(c.isEnabled);
  manager().setAutoCapitalize(c.autoCapitalize);
  manager().setRestoreLoanwordAccents(c.restoreAccents);
  manager().setSpellingVariant(c.variant);
  EXPECT_EQ(manager().hasActiveCleanup(), c.expected);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, HasActiveCleanupTest,
    ::testing::Values(ActiveCase{"OnlyARemappingWithCleanupOff", false, true, true, false, false,
                                 false, SpellingVariant::automatic, true},
                      ActiveCase{"OnlySnippets", false, true, false, true, false, false,
                                 SpellingVariant::automatic, false},
                      ActiveCase{"RulesWithCleanupOn", true, true, false, false, false, false,
                                 SpellingVariant::automatic, true},
                      ActiveCase{"CleanupOnWithoutRules", true, false, false, false, false, false,
                                 SpellingVariant::automatic, false},
                      ActiveCase{"OnlyCapitals", false, false, false, false, true, false,
                                 SpellingVariant::automatic, true},
                      ActiveCase{"OnlyAccents", false, false, false, false, false, true,
                                 SpellingVariant::automatic, true},
                      ActiveCase{"OnlyAVariant", false, false, false, false, false, false,
                                 SpellingVariant::american, true}),
    [](const ::testing::TestParamInfo<ActiveCase>& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace sayl
