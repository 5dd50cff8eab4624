#include "app/dictation/appearance_manager.h"

#include <QSignalSpy>

#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

#include "platform/testing/temporary_folder.h"

namespace sayl {
namespace {

using platform::desktop::ColorScheme;

class RecordingAppearance final : public platform::desktop::ApplicationAppearance {
 public:
  void setForcedScheme(std::optional<ColorScheme> scheme) override {
    forced = scheme;
    applied.push_back(scheme);
  }
  std::optional<ColorScheme> forcedScheme() const override { return forced; }
  ColorScheme effectiveScheme() const override { return forced.value_or(ColorScheme::light); }

  std::optional<ColorScheme> forced;
  std::vector<std::optional<ColorScheme>> applied;
};

class AppearanceManagerTest : public ::testing::Test {
 protected:
  platform::testing::TemporaryFolder folder_;
  platform::store::UserDefaults defaults_{(folder_.path() / "defaults.json").string()};
  RecordingAppearance appearance_;
};

TEST_F(AppearanceManagerTest, StartsFromTheStoredChoiceWithoutApplyingIt) {
  struct Case {
    std::optional<std::string> stored;
    AppearancePreference expected;
  };
  const Case cases[] = {
      {std::nullopt, AppearancePreference::system}, {"light", AppearancePreference::light},
      {"dark", AppearancePreference::dark},         {"Dark", AppearancePreference::system},
      {"LIGHT", AppearancePreference::system},      {"sepia", AppearancePreference::system},
  };
  for (const Case& c : cases) {
    if (c.stored) {
      defaults_.set(AppearanceManager::storageKey, *c.stored);
    } else {
      defaults_.remove(AppearanceManager::storageKey);
    }
    AppearanceManager manager(defaults_, appearance_);
    EXPECT_EQ(manager.preference(), c.expected) << c.stored.value_or("(none)");
  }
  EXPECT_TRUE(appearance_.applied.empty());
}

TEST_F(AppearanceManagerTest, ApplyForcesOrClearsTheScheme) {
  AppearanceManager manager(defaults_, appearance_);
  manager.apply();
  manager.setPreference(AppearancePreference::dark);
  manager.setPreference(AppearancePreference::light);
  const std::vector<std::optional<ColorScheme>> expected = {std::nullopt, ColorScheme::dark,
                                                            ColorScheme::light};
  EXPECT_EQ(appearance_.applied, expected);
}

TEST_F(AppearanceManagerTest, AChangeIsStoredAppliedAndAnnounced) {
  defaults_.set(AppearanceManager::storageKey, std::string("dark"));
  AppearanceManager manager(defaults_, appearance_);
  QSignalSpy changed(&manager, &AppearanceManager::preferenceChanged);

  manager.setPreference(AppearancePreference::system);
  EXPECT_EQ(changed.count(), 1);
  EXPECT_EQ(defaults_.stringForKey(AppearanceManager::storageKey), "system");
  ASSERT_EQ(appearance_.applied.size(), 1u);
  EXPECT_EQ(appearance_.applied.back(), std::nullopt);
}

TEST_F(AppearanceManagerTest, TheSameChoiceAgainStoresNothing) {
  AppearanceManager manager(defaults_, appearance_);
  QSignalSpy changed(&manager, &AppearanceManager::preferenceChanged);
  manager.setPreference(AppearancePreference::system);
  EXPECT_EQ(changed.count(), 0);
  EXPECT_FALSE(defaults_.contains(AppearanceManager::storageKey));
  EXPECT_TRUE(appearance_.applied.empty());
}

}  // namespace
}  // namespace sayl
