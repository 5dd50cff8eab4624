// The views write a moment and a length of time one way each, whatever the view: the main
// window's note caption, a history entry's caption and the Diagnostics rows.
#include <gtest/gtest.h>

#include <QDateTime>
#include <QString>

#include <chrono>
#include <filesystem>
#include <string>

#include "app/history/date.h"
#include "app/ui/history/entry_caption.h"
#include "app/ui/main/main_view_state.h"
#include "app/ui/settings/diagnostics/diagnostics_texts.h"

namespace sayl {
namespace date_forms_test {

TEST(DateForms, EveryViewWritesDatesAndDurationsInTheSameForm) {
  // Tuesday 2026-06-16 22:00 UTC, in the process's own locale and time zone, as the views run.
  constexpr long long kSeconds = 1781647200;
  const QDateTime moment = QDateTime::fromSecsSinceEpoch(kSeconds);
  const std::filesystem::file_time_type fileTime =
      std::chrono::file_clock::from_sys(std::chrono::sys_seconds(std::chrono::seconds(kSeconds)));

  const std::string historyDate = entryDateText(dateFromSecondsSince1970(kSeconds));
  EXPECT_EQ(shortDateTimeText(fileTime).toStdString(), historyDate);

  const QString caption = resultCaption(125.4, QStringLiteral("two words"), moment);
  const QString duration = QString::fromStdString(durationText(125.4));
  EXPECT_EQ(minuteSecondText(125.4), duration);
  EXPECT_TRUE(caption.contains(duration))
      << caption.toStdString() << " lacks " << duration.toStdString();
  // The caption's time is the time part of the history's date.
  const QString time = caption.section(QStringLiteral(" \u00B7 "), -1);
  EXPECT_TRUE(QString::fromStdString(historyDate).endsWith(time))
      << historyDate << " does not end with " << time.toStdString();
}

}  // namespace date_forms_test
}  // namespace sayl
