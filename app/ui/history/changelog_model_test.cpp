#include "app/ui/history/changelog_model.h"

#include <gtest/gtest.h>

#include <QStringList>
#include <QVariantMap>

#include "app/ui/history/changelog_entries.h"

namespace sayl {
namespace changelog_model_test {

TEST(ChangelogModel, MarksOnlyTheRunningVersionAsCurrent) {
  for (const auto& [running, marked] :
       {std::pair{"1.3.1", 1}, std::pair{"9.9.9", 0}, std::pair{"", 0}}) {
    const ChangelogModel model(QString::fromUtf8(running));
    const QVariantList entries = model.entries();
    ASSERT_EQ(entries.size(), 14);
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

TEST(ChangelogModel, NewestFirstWithEveryChangeInOrder) {
  const std::vector<ChangelogEntry>& entries = changelogEntries();
  EXPECT_EQ(entries.front().version, "1.5.0");
  EXPECT_EQ(entries.back().version, "1.0.0");
  int july = 0;
  for (const ChangelogEntry& entry : entries) july += entry.date == "July 2026" ? 1 : 0;
  EXPECT_EQ(july, 7);
  const QVariantMap newest = ChangelogModel(QString()).entries().front().toMap();
  const QStringList changes = newest.value(QStringLiteral("changes")).toStringList();
  ASSERT_EQ(changes.size(), 9);
  EXPECT_TRUE(changes.last().startsWith(QStringLiteral("The hotkey no longer gets stuck")));
}

}  // namespace changelog_model_test
}  // namespace sayl
