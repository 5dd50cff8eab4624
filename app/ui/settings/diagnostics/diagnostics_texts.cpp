#include "app/ui/settings/diagnostics/diagnostics_texts.h"

#include <QDateTime>
#include <QLocale>
#include <QStringList>

#include <chrono>
#include <cmath>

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
  const long long whole =
      std::isfinite(seconds) && seconds > 0 ? static_cast<long long>(std::floor(seconds)) : 0;
  return QStringLiteral("%1:%2").arg(whole / 60).arg(whole % 60, 2, 10, QLatin1Char('0'));
}

QString shortDateTimeText(std::filesystem::file_time_type date) {
  const auto system = std::chrono::file_clock::to_sys(date);
  const auto milliseconds =
      std::chrono::duration_cast<std::chrono::milliseconds>(system.time_since_epoch()).count();
  const QLocale locale;
  const QDateTime when = QDateTime::fromMSecsSinceEpoch(milliseconds);
  return locale.toString(when.date(), QLocale::ShortFormat) + QStringLiteral(", ") +
         locale.toString(when.time(), QLocale::ShortFormat);
}

}  // namespace sayl
