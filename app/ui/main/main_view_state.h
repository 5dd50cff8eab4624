#pragma once

#include <QString>

#include <optional>
#include <string_view>

class QDateTime;
class QLocale;

namespace sayl {

// What the main window's centre stage shows, in the numbers that key its animation.
enum class StagePhase { idle = 0, recording = 1, processing = 2, result = 3 };

StagePhase stagePhaseFor(bool isRecording, bool isProcessing, bool hasTranscript);

// The inputs of the idle hint: the sound server, the model catalogue and the selected model, the
// work in flight and the hot key.
struct IdleHintInputs {
  bool soundServerReachable = true;
  bool isInitializing = false;
  bool hasSelectedModel = false;
  bool selectedModelDownloaded = false;
  bool isProcessing = false;
  bool hotkeyEnabled = false;
  QString hotkeyDisplay = QString();
  bool hotkeyInX11WindowsOnly = false;
};

// Where holding the hot key starts a dictation: "anywhere", or "in X11 apps" where it is heard
// only while an X11 application's window has the focus.
QString hotkeyReach(bool inX11WindowsOnly);

QString idleHint(const IdleHintInputs& inputs);
// The hint is an alert: there is no sound server, or the chosen model still needs its download.
bool idleHintIsAlert(const IdleHintInputs& inputs);
bool canStartNote(bool isProcessing, bool hasSelectedModel, bool selectedModelDownloaded);

// Words of a text: the pieces between white space.
int wordCount(const QString& text);
// "Note · 0:42 · 2 words · 10:05", the duration only when there is one: the duration and the
// time in the locale's forms, as every view writes them. Empty identifiers mean the user's
// locale and time zone.
QString resultCaption(std::optional<double> duration, const QString& cleanedText,
                      const QDateTime& finishedAt, std::string_view localeId = {},
                      std::string_view zoneId = {});

}  // namespace sayl
