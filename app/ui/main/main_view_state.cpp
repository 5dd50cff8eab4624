#include "app/ui/main/main_view_state.h"

#include <QDateTime>
#include <QStringList>

#include <cmath>

#include "platform/text/date_text.h"

namespace sayl {

StagePhase stagePhaseFor(bool isRecording, bool isProcessing, bool hasTranscript) {
  if (isRecording) return StagePhase::recording;
  if (isProcessing) return StagePhase::processing;
  if (hasTranscript) return StagePhase::result;
  return StagePhase::idle;
}

QString idleHint(const IdleHintInputs& inputs) {
  if (!inputs.soundServerReachable) {
    return QStringLiteral("No sound server: start PipeWire or PulseAudio, then start Sayl again");
  }
  if (idleHintIsAlert(inputs))
    return QStringLiteral("Download the selected model to start recording");
  if (!inputs.isProcessing && inputs.hasSelectedModel && inputs.selectedModelDownloaded) {
    if (!inputs.hotkeyEnabled) return QStringLiteral("Click to record");
    return QStringLiteral("Click to record, or hold ") + inputs.hotkeyDisplay +
           (inputs.hotkeyInX11WindowsOnly ? QStringLiteral(" in X11 apps")
                                          : QStringLiteral(" in any app"));
  }
  return QStringLiteral("Choose and download a model to start");
}

QString hotkeyReach(bool inX11WindowsOnly) {
  return inX11WindowsOnly ? QStringLiteral("in X11 apps") : QStringLiteral("anywhere");
}

bool idleHintIsAlert(const IdleHintInputs& inputs) {
  return !inputs.soundServerReachable ||
         (!inputs.isInitializing && inputs.hasSelectedModel && !inputs.selectedModelDownloaded);
}

bool canStartNote(bool isProcessing, bool hasSelectedModel, bool selectedModelDownloaded) {
  return !isProcessing && hasSelectedModel && selectedModelDownloaded;
}

int wordCount(const QString& text) {
  int words = 0;
  bool inWord = false;
  for (const QChar c : text) {
    if (c.isSpace()) {
      inWord = false;
    } else if (!inWord) {
      inWord = true;
      ++words;
    }
  }
  return words;
}

QString resultCaption(std::optional<double> duration, const QString& cleanedText,
                      const QDateTime& finishedAt, std::string_view localeId,
                      std::string_view zoneId) {
  QStringList parts{QStringLiteral("Note")};
  if (duration && *duration > 0) {
    parts << QString::fromStdString(platform::text::minutesSecondsText(*duration, localeId));
  }
  const int words = wordCount(cleanedText);
  parts << QStringLiteral("%1 %2").arg(words).arg(words == 1 ? QStringLiteral("word")
                                                             : QStringLiteral("words"));
  parts << QString::fromStdString(platform::text::shortTimeText(
      static_cast<double>(finishedAt.toMSecsSinceEpoch()) / 1000.0, localeId, zoneId));
  return parts.join(QStringLiteral(" \u00B7 "));
}

}  // namespace sayl
