#include "app/settings/settings_manager.h"

#include "app/settings/hot_key_json.h"
#include "platform/log/app_subsystem.h"
#include "platform/log/logger.h"

namespace sayl {
namespace {

using platform::store::DefaultsData;
using platform::store::UserDefaults;

constexpr const char* doubleTapLockEnabledKey = "doubleTapLockEnabled";
constexpr const char* useDoubleTapOnlyKey = "useDoubleTapOnly";
constexpr const char* minimumKeyTimeKey = "minimumKeyTime";
constexpr const char* hotkeyEnabledKey = "hotkeyEnabled";
constexpr const char* soundEffectsEnabledKey = "soundEffectsEnabled";
constexpr const char* soundEffectsVolumeKey = "soundEffectsVolume";
constexpr const char* soundThemeKey = "soundTheme";
constexpr const char* soundOutputDeviceUIDKey = "soundOutputDeviceUID";
constexpr const char* keepTranscriptInClipboardKey = "keepTranscriptInClipboard";
constexpr const char* saveDictationsToHistoryKey = "saveDictationsToHistory";
constexpr const char* showDockIconKey = "showDockIcon";
constexpr const char* overlayPositionKey = "overlayPosition";
constexpr const char* visualizerStyleKey = "recordingVisualizerStyle";
constexpr const char* audioInputDeviceUIDKey = "audioInputDeviceUID";
constexpr const char* keepMicrophoneWarmKey = "keepMicrophoneWarm";
constexpr const char* avoidBluetoothMicrophoneKey = "avoidBluetoothMicrophone";
constexpr const char* typeAsYouSpeakEnabledKey = "typeAsYouSpeakEnabled";
// The model manager's key of the selected model.
constexpr const char* selectedModelNameKey = "selectedModelName";

const platform::log::Logger& appLog() {
  static const platform::log::Logger logger(std::string(platform::log::kAppSubsystem), "App");
  return logger;
}

constexpr double defaultMinimumKeyTime = 0.2;
constexpr double defaultSoundEffectsVolume = 1.0;

// The lenient Boolean and number reads answer false and 0 for an absent key, so settings whose
// default is something else look at presence first.
bool storedBool(const UserDefaults& defaults, const char* key, bool whenAbsent) {
  return defaults.contains(key) ? defaults.boolForKey(key) : whenAbsent;
}

double storedDouble(const UserDefaults& defaults, const char* key, double whenAbsent) {
  return defaults.contains(key) ? defaults.doubleForKey(key) : whenAbsent;
}

// The hot key is stored as JSON data; a string holding the JSON is read as well.
HotKey storedHotkey(const UserDefaults& defaults) {
  const std::optional<DefaultsData> data = defaults.dataForKey(SettingsManager::hotkeyKey);
  if (!data) return HotKey::defaultHotKey();
  try {
    return decodeHotKey(std::string(data->begin(), data->end()));
  } catch (const HotKeyDecodingError& error) {
    appLog().error("The stored dictation hotkey is unreadable, using the default: %{public}s",
                   error.what());
    return HotKey::defaultHotKey();
  }
}

SoundTheme storedSoundTheme(const UserDefaults& defaults) {
  const std::optional<std::string> raw = defaults.stringForKey(soundThemeKey);
  return raw ? soundThemeFromRawValue(*raw).value_or(SoundTheme::felt) : SoundTheme::felt;
}

OverlayPosition storedOverlayPosition(const UserDefaults& defaults) {
  return overlayPositionFromRawValue(defaults.stringForKey(overlayPositionKey).value_or(""));
}

VisualizerStyle storedVisualizerStyle(const UserDefaults& defaults) {
  const std::optional<std::string> raw = defaults.stringForKey(visualizerStyleKey);
  return raw ? visualizerStyleFromRawValue(*raw).value_or(VisualizerStyle::bars)
             : VisualizerStyle::bars;
}

// Live typing is on for new users only: an installation that already has a model chosen
// predates the setting and keeps the behaviour it had. Deciding for a new user stores the
// decision, so it does not flip once a model is chosen.
bool storedTypeAsYouSpeakEnabled(UserDefaults& defaults) {
  if (defaults.contains(typeAsYouSpeakEnabledKey)) {
    return defaults.boolForKey(typeAsYouSpeakEnabledKey);
  }
  if (!defaults.stringForKey(selectedModelNameKey)) {
    defaults.set(typeAsYouSpeakEnabledKey, true);
    return true;
  }
  return false;
}

// The stored form of each kind of setting.
void writeSetting(UserDefaults& defaults, const char* key, bool value) { defaults.set(key, value); }
void writeSetting(UserDefaults& defaults, const char* key, double value) {
  defaults.set(key, value);
}
void writeSetting(UserDefaults& defaults, const char* key, SoundTheme value) {
  defaults.set(key, std::string(rawValue(value)));
}
void writeSetting(UserDefaults& defaults, const char* key, OverlayPosition value) {
  defaults.set(key, std::string(rawValue(value)));
}
void writeSetting(UserDefaults& defaults, const char* key, VisualizerStyle value) {
  defaults.set(key, std::string(rawValue(value)));
}
void writeSetting(UserDefaults& defaults, const char* key,
                  const std::optional<std::string>& value) {
  if (value) {
    defaults.set(key, *value);
  } else {
    defaults.remove(key);
  }
}

}  // namespace

SettingsManager::SettingsManager(UserDefaults& defaults, QObject* parent)
    : QObject(parent),
      defaults_(defaults),
      hotkey_(storedHotkey(defaults)),
      doubleTapLockEnabled_(storedBool(defaults, doubleTapLockEnabledKey, true)),
      useDoubleTapOnly_(defaults.boolForKey(useDoubleTapOnlyKey)),
      minimumKeyTime_(storedDouble(defaults, minimumKeyTimeKey, defaultMinimumKeyTime)),
      hotkeyEnabled_(storedBool(defaults, hotkeyEnabledKey, true)),
      soundEffectsEnabled_(storedBool(defaults, soundEffectsEnabledKey, true)),
      soundEffectsVolume_(storedDouble(defaults, soundEffectsVolumeKey, defaultSoundEffectsVolume)),
      soundTheme_(storedSoundTheme(defaults)),
      soundOutputDeviceUID_(defaults.stringForKey(soundOutputDeviceUIDKey)),
      keepTranscriptInClipboard_(defaults.boolForKey(keepTranscriptInClipboardKey)),
      saveDictationsToHistory_(storedBool(defaults, saveDictationsToHistoryKey, true)),
      showDockIcon_(storedBool(defaults, showDockIconKey, true)),
      overlayPosition_(storedOverlayPosition(defaults)),
      visualizerStyle_(storedVisualizerStyle(defaults)),
      audioInputDeviceUID_(defaults.stringForKey(audioInputDeviceUIDKey)),
      keepMicrophoneWarm_(defaults.boolForKey(keepMicrophoneWarmKey)),
      avoidBluetoothMicrophone_(storedAvoidBluetoothMicrophone(defaults)),
      typeAsYouSpeakEnabled_(storedTypeAsYouSpeakEnabled(defaults)) {}

bool SettingsManager::storedAvoidBluetoothMicrophone(const UserDefaults& defaults) {
  return storedBool(defaults, avoidBluetoothMicrophoneKey, true);
}

// A hot key is chosen once, by recording it or picking its side, never in a run of changes like a
// field typed into: it reaches the disk at once rather than behind, so that no crash a moment
// later takes the choice back.
void SettingsManager::saveHotkey() {
  const std::string json = encodeHotKey(hotkey_);
  defaults_.set(hotkeyKey, DefaultsData(json.begin(), json.end()));
  defaults_.flush();
}

// Every assignment writes through, even of an unchanged value, so an absent key becomes a stored
// default; observers hear only of real changes.
template <typename T>
void SettingsManager::assign(T& field, const T& value, const char* key,
                             void (SettingsManager::*changedSignal)()) {
  const bool changed = !(field == value);
  field = value;
  writeSetting(defaults_, key, value);
  if (changed) emit(this->*changedSignal)();
}

void SettingsManager::setHotkey(const HotKey& value) {
  const bool changed = !(hotkey_ == value);
  hotkey_ = value;
  saveHotkey();
  if (changed) emit hotkeyChanged();
}

void SettingsManager::setDoubleTapLockEnabled(bool value) {
  assign(doubleTapLockEnabled_, value, doubleTapLockEnabledKey,
         &SettingsManager::doubleTapLockEnabledChanged);
}

void SettingsManager::setUseDoubleTapOnly(bool value) {
  assign(useDoubleTapOnly_, value, useDoubleTapOnlyKey, &SettingsManager::useDoubleTapOnlyChanged);
}

void SettingsManager::setMinimumKeyTime(double value) {
  assign(minimumKeyTime_, value, minimumKeyTimeKey, &SettingsManager::minimumKeyTimeChanged);
}

void SettingsManager::setHotkeyEnabled(bool value) {
  assign(hotkeyEnabled_, value, hotkeyEnabledKey, &SettingsManager::hotkeyEnabledChanged);
}

void SettingsManager::setSoundEffectsEnabled(bool value) {
  assign(soundEffectsEnabled_, value, soundEffectsEnabledKey,
         &SettingsManager::soundEffectsEnabledChanged);
}

void SettingsManager::setSoundEffectsVolume(double value) {
  assign(soundEffectsVolume_, value, soundEffectsVolumeKey,
         &SettingsManager::soundEffectsVolumeChanged);
}

void SettingsManager::setSoundTheme(SoundTheme value) {
  assign(soundTheme_, value, soundThemeKey, &SettingsManager::soundThemeChanged);
}

void SettingsManager::setSoundOutputDeviceUID(const std::optional<std::string>& value) {
  assign(soundOutputDeviceUID_, value, soundOutputDeviceUIDKey,
         &SettingsManager::soundOutputDeviceUIDChanged);
}

void SettingsManager::setKeepTranscriptInClipboard(bool value) {
  assign(keepTranscriptInClipboard_, value, keepTranscriptInClipboardKey,
         &SettingsManager::keepTranscriptInClipboardChanged);
}

void SettingsManager::setSaveDictationsToHistory(bool value) {
  assign(saveDictationsToHistory_, value, saveDictationsToHistoryKey,
         &SettingsManager::saveDictationsToHistoryChanged);
}

void SettingsManager::setShowDockIcon(bool value) {
  assign(showDockIcon_, value, showDockIconKey, &SettingsManager::showDockIconChanged);
}

void SettingsManager::setOverlayPosition(OverlayPosition value) {
  assign(overlayPosition_, value, overlayPositionKey, &SettingsManager::overlayPositionChanged);
}

void SettingsManager::setVisualizerStyle(VisualizerStyle value) {
  assign(visualizerStyle_, value, visualizerStyleKey, &SettingsManager::visualizerStyleChanged);
}

void SettingsManager::setAudioInputDeviceUID(const std::optional<std::string>& value) {
  assign(audioInputDeviceUID_, value, audioInputDeviceUIDKey,
         &SettingsManager::audioInputDeviceUIDChanged);
}

void SettingsManager::setKeepMicrophoneWarm(bool value) {
  assign(keepMicrophoneWarm_, value, keepMicrophoneWarmKey,
         &SettingsManager::keepMicrophoneWarmChanged);
}

void SettingsManager::setAvoidBluetoothMicrophone(bool value) {
  assign(avoidBluetoothMicrophone_, value, avoidBluetoothMicrophoneKey,
         &SettingsManager::avoidBluetoothMicrophoneChanged);
}

void SettingsManager::setTypeAsYouSpeakEnabled(bool value) {
  assign(typeAsYouSpeakEnabled_, value, typeAsYouSpeakEnabledKey,
         &SettingsManager::typeAsYouSpeakEnabledChanged);
}

}  // namespace sayl
