#pragma once

#include <QObject>

#include <optional>
#include <string>

#include "app/audio/sound_theme.h"
#include "app/settings/hot_key.h"
#include "app/settings/overlay_position.h"
#include "app/settings/visualizer_style.h"
#include "platform/store/user_defaults.h"

namespace sayl {

// The user's dictation settings, mirrored in the user defaults. Every key is read once, when
// the store is made; every assignment writes its key back, and a change of value (only a
// change) emits the property's signal. Main thread only.
class SettingsManager : public QObject {
  Q_OBJECT
  Q_PROPERTY(sayl::HotKey hotkey READ hotkey WRITE setHotkey NOTIFY hotkeyChanged)
  Q_PROPERTY(bool doubleTapLockEnabled READ doubleTapLockEnabled WRITE setDoubleTapLockEnabled
                 NOTIFY doubleTapLockEnabledChanged)
  Q_PROPERTY(bool useDoubleTapOnly READ useDoubleTapOnly WRITE setUseDoubleTapOnly NOTIFY
                 useDoubleTapOnlyChanged)
  Q_PROPERTY(double minimumKeyTime READ minimumKeyTime WRITE setMinimumKeyTime NOTIFY
                 minimumKeyTimeChanged)
  Q_PROPERTY(
      bool hotkeyEnabled READ hotkeyEnabled WRITE setHotkeyEnabled NOTIFY hotkeyEnabledChanged)
  Q_PROPERTY(bool soundEffectsEnabled READ soundEffectsEnabled WRITE setSoundEffectsEnabled NOTIFY
                 soundEffectsEnabledChanged)
  Q_PROPERTY(double soundEffectsVolume READ soundEffectsVolume WRITE setSoundEffectsVolume NOTIFY
                 soundEffectsVolumeChanged)
  Q_PROPERTY(
      sayl::SoundTheme soundTheme READ soundTheme WRITE setSoundTheme NOTIFY soundThemeChanged)
  Q_PROPERTY(std::optional<std::string> soundOutputDeviceUID READ soundOutputDeviceUID WRITE
                 setSoundOutputDeviceUID NOTIFY soundOutputDeviceUIDChanged)
  Q_PROPERTY(bool keepTranscriptInClipboard READ keepTranscriptInClipboard WRITE
                 setKeepTranscriptInClipboard NOTIFY keepTranscriptInClipboardChanged)
  Q_PROPERTY(bool saveDictationsToHistory READ saveDictationsToHistory WRITE
                 setSaveDictationsToHistory NOTIFY saveDictationsToHistoryChanged)
  Q_PROPERTY(bool showDockIcon READ showDockIcon WRITE setShowDockIcon NOTIFY showDockIconChanged)
  Q_PROPERTY(sayl::OverlayPosition overlayPosition READ overlayPosition WRITE setOverlayPosition
                 NOTIFY overlayPositionChanged)
  Q_PROPERTY(sayl::VisualizerStyle visualizerStyle READ visualizerStyle WRITE setVisualizerStyle
                 NOTIFY visualizerStyleChanged)
  Q_PROPERTY(std::optional<std::string> audioInputDeviceUID READ audioInputDeviceUID WRITE
                 setAudioInputDeviceUID NOTIFY audioInputDeviceUIDChanged)
  Q_PROPERTY(bool keepMicrophoneWarm READ keepMicrophoneWarm WRITE setKeepMicrophoneWarm NOTIFY
                 keepMicrophoneWarmChanged)
  Q_PROPERTY(bool avoidBluetoothMicrophone READ avoidBluetoothMicrophone WRITE
                 setAvoidBluetoothMicrophone NOTIFY avoidBluetoothMicrophoneChanged)
  Q_PROPERTY(bool typeAsYouSpeakEnabled READ typeAsYouSpeakEnabled WRITE setTypeAsYouSpeakEnabled
                 NOTIFY typeAsYouSpeakEnabledChanged)

 public:
  static constexpr const char* hotkeyKey = "dictationHotkey";

  explicit SettingsManager(
      platform::store::UserDefaults& defaults = platform::store::UserDefaults::standard(),
      QObject* parent = nullptr);

  // The stored "avoidBluetoothMicrophone" (true when absent), read straight from the store so
  // the input-device choice can ask from any thread.
  static bool storedAvoidBluetoothMicrophone(const platform::store::UserDefaults& defaults);

  const HotKey& hotkey() const { return hotkey_; }
  bool doubleTapLockEnabled() const { return doubleTapLockEnabled_; }
  bool useDoubleTapOnly() const { return useDoubleTapOnly_; }
  double minimumKeyTime() const { return minimumKeyTime_; }  // seconds
  bool hotkeyEnabled() const { return hotkeyEnabled_; }
  bool soundEffectsEnabled() const { return soundEffectsEnabled_; }
  double soundEffectsVolume() const { return soundEffectsVolume_; }  // 0 to 1, not clamped here
  SoundTheme soundTheme() const { return soundTheme_; }
  const std::optional<std::string>& soundOutputDeviceUID() const { return soundOutputDeviceUID_; }
  bool keepTranscriptInClipboard() const { return keepTranscriptInClipboard_; }
  bool saveDictationsToHistory() const { return saveDictationsToHistory_; }
  bool showDockIcon() const { return showDockIcon_; }
  OverlayPosition overlayPosition() const { return overlayPosition_; }
  VisualizerStyle visualizerStyle() const { return visualizerStyle_; }
  const std::optional<std::string>& audioInputDeviceUID() const { return audioInputDeviceUID_; }
  bool keepMicrophoneWarm() const { return keepMicrophoneWarm_; }
  bool avoidBluetoothMicrophone() const { return avoidBluetoothMicrophone_; }
  bool typeAsYouSpeakEnabled() const { return typeAsYouSpeakEnabled_; }

  void setHotkey(const HotKey& value);
  void setDoubleTapLockEnabled(bool value);
  void setUseDoubleTapOnly(bool value);
  void setMinimumKeyTime(double value);
  void setHotkeyEnabled(bool value);
  void setSoundEffectsEnabled(bool value);
  void setSoundEffectsVolume(double value);
  void setSoundTheme(SoundTheme value);
  void setSoundOutputDeviceUID(const std::optional<std::string>& value);
  void setKeepTranscriptInClipboard(bool value);
  void setSaveDictationsToHistory(bool value);
  void setShowDockIcon(bool value);
  void setOverlayPosition(OverlayPosition value);
  void setVisualizerStyle(VisualizerStyle value);
  void setAudioInputDeviceUID(const std::optional<std::string>& value);
  void setKeepMicrophoneWarm(bool value);
  void setAvoidBluetoothMicrophone(bool value);
  void setTypeAsYouSpeakEnabled(bool value);

  // Writes the hot key's JSON under hotkeyKey, to disk at once.
  void saveHotkey();

 signals:
  void hotkeyChanged();
  void doubleTapLockEnabledChanged();
  void useDoubleTapOnlyChanged();
  void minimumKeyTimeChanged();
  void hotkeyEnabledChanged();
  void soundEffectsEnabledChanged();
  void soundEffectsVolumeChanged();
  void soundThemeChanged();
  void soundOutputDeviceUIDChanged();
  void keepTranscriptInClipboardChanged();
  void saveDictationsToHistoryChanged();
  void showDockIconChanged();
  void overlayPositionChanged();
  void visualizerStyleChanged();
  void audioInputDeviceUIDChanged();
  void keepMicrophoneWarmChanged();
  void avoidBluetoothMicrophoneChanged();
  void typeAsYouSpeakEnabledChanged();

 private:
  template <typename T>
  void assign(T& field, const T& value, const char* key, void (SettingsManager::*changedSignal)());

  platform::store::UserDefaults& defaults_;

  HotKey hotkey_;
  bool doubleTapLockEnabled_;
  bool useDoubleTapOnly_;
  double minimumKeyTime_;
  bool hotkeyEnabled_;
  bool soundEffectsEnabled_;
  double soundEffectsVolume_;
  SoundTheme soundTheme_;
  std::optional<std::string> soundOutputDeviceUID_;
  bool keepTranscriptInClipboard_;
  bool saveDictationsToHistory_;
  bool showDockIcon_;
  OverlayPosition overlayPosition_;
  VisualizerStyle visualizerStyle_;
  std::optional<std::string> audioInputDeviceUID_;
  bool keepMicrophoneWarm_;
  bool avoidBluetoothMicrophone_;
  bool typeAsYouSpeakEnabled_;
};

}  // namespace sayl
