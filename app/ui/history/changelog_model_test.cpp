#include "app/ui/history/changelog_model.h"

#include <gtest/gtest.h>

#include <QStringList>
#include <QVariantMap>

#include "app/ui/history/changelog_entries.h"
#include "app/version.h"

namespace sayl {
namespace changelog_model_test {

TEST(ChangelogModel, MarksOnlyTheRunningVersionAsCurrent) {
  for (const auto& [running, marked] :
       {std::pair{kAppVersion, 1}, std::pair{"9.9.9", 0}, std::pair{"", 0}}) {
    const ChangelogModel model(QString::fromUtf8(running));
    const QVariantList entries = model.entries();
    ASSERT_EQ(entries.size(), changelogEntries().size());
    int current = 0;
    for (const QVariant& entry : entries) {
      const QVariantMap map = entry.toMap();
      if (map.value(QStringLiteral("isCurrent")).toBool()) {
        ++current;
        EXPECT_EQ(map.value(QStringLiteral("version")).toString(), QString::fromUtf8(running));
      }
    }
    EXPECT_EQ(current, marked) << running;
  }
}

// What's New lists this application's own releases, the newest being the one that runs, in the
// words of the desktop it runs on.
TEST(ChangelogModel, ListsThisApplicationsOwnReleasesNewestFirst) {
  const std::vector<ChangelogEntry>& entries = changelogEntries();
  ASSERT_FALSE(entries.empty());
  EXPECT_EQ(entries.front().version, kAppVersion);
  const QVariantMap newest = ChangelogModel(QString()).entries().front().toMap();
  EXPECT_EQ(newest.value(QStringLiteral("changes")).toStringList().size(),
            static_cast<qsizetype>(entries.front().changes.size()));
  for (const ChangelogEntry& entry : entries) {
    for (const std::string& change : entry.changes) {
      for (const char* foreign : {"Mac", "AirPods", "\u2318", "\u2325", "\u21E7", "\u2303"}) {
        EXPECT_EQ(change.find(foreign), std::string::npos) << entry.version << ": " << change;
      }
    }
  }
}

}  // namespace changelog_model_test
}  // namespace sayl
