#include "app/ui/settings/diagnostics/diagnostics_texts.h"

#include <QLocale>
#include <QStringList>

#include <chrono>

#include "platform/text/date_text.h"

namespace sayl {

QString detailsSummary(const RecentDictationDetails& details) {
  QStringList parts;
  parts << QString::fromStdString(details.outcome.value_or("Not finished"));
  if (details.model) parts << QString::fromStdString(*details.model);
  if (details.inputDevice) parts << QString::fromStdString(*details.inputDevice);
  parts << QStringLiteral("peak level ") +
               QLocale().toString(static_cast<double>(details.peakRMS), 'f', 3);
  if (details.targetApp) parts << QString::fromStdString(*details.targetApp);
  return parts.join(QStringLiteral(" · "));
}

std::string noteSummary(const std::string& note) {
  const std::size_t blank = note.find("\n\n");
  return blank == std::string::npos ? note : note.substr(0, blank);
}

QString minuteSecondText(double seconds) {
  return QString::fromStdString(platform::text::minutesSecondsText(seconds));
}

QString shortDateTimeText(std::filesystem::file_time_type date) {
  const auto system = std::chrono::file_clock::to_sys(date);
  const double seconds =
      std::chrono::duration_cast<std::chrono::duration<double>>(system.time_since_epoch()).count();
  return QString::fromStdString(platform::text::abbreviatedDateTimeText(seconds));
}

}  // namespace sayl
