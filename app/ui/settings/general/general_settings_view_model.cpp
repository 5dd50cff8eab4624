#include "app/ui/settings/general/general_settings_view_model.h"

#include <QVariantMap>

#include <algorithm>
#include <array>
#include <string>
#include <utility>

#include "app/dictation/appearance_manager.h"
#include "app/dictation/dictation_coordinator.h"
#include "app/dictation/updater_manager.h"
#include "app/history/history_container.h"
#include "app/history/history_manager.h"
#include "app/settings/settings_manager.h"
#include "app/ui/settings/general/general_settings_log.h"
#include "app/ui/settings/general/standard_general_settings_services.h"
#include "platform/async/detached_task.h"
#include "platform/audio/audio_error.h"
#include "platform/audio/audio_system.h"
#include "platform/desktop/login_item.h"
#include "platform/log/logger.h"

namespace sayl {
namespace {

QString qtext(std::string_view text) {
  return QString::fromUtf8(text.data(), static_cast<qsizetype>(text.size()));
}

QVariantMap labelledOption(const QString& label, const QString& value) {
  return {{QStringLiteral("text"), label}, {QStringLiteral("value"), value}};
}

QVariantList deviceOptionList(const std::vector<DeviceOption>& options) {
  QVariantList list;
  for (const DeviceOption& option : options) {
    list.append(QVariantMap{{QStringLiteral("text"), qtext(option.label)}});
  }
  return list;
}

int selectedDeviceIndex(const std::vector<DeviceOption>& options,
                        const std::optional<std::string>& selection) {
  const auto found = std::find_if(options.begin(), options.end(), [&](const DeviceOption& option) {
    return option.uid == selection;
  });
  return found == options.end() ? 0 : static_cast<int>(found - options.begin());
}

constexpr std::array<const char*, 5> kSoundThemeLabels = {"Felt", "Wood", "Pop", "Shutter",
                                                          "Chime"};
constexpr std::array<const char*, 5> kVisualizerStyleLabels = {"Bars", "Vapour", "Slipstream",
                                                               "Aurora", "Lumen"};
constexpr std::array<const char*, 5> kRetentionLabels = {"25", "50", "100", "250", "Unlimited"};

}  // namespace

GeneralSettingsViewModel::GeneralSettingsViewModel(QObject* parent) : QObject(parent) {}

GeneralSettingsViewModel::~GeneralSettingsViewModel() = default;

void GeneralSettingsViewModel::setServices(GeneralSettingsServices services) {
  services_ = std::move(services);
  connectServices();
  launchAtLogin_ = readLoginItemEnabled();
  emit launchAtLoginChanged();
  emit settingsChanged();
  emit devicesChanged();
}

void GeneralSettingsViewModel::connectServices() {
  for (const QMetaObject::Connection& connection : connections_) QObject::disconnect(connection);
  connections_.clear();
  deviceSubscription_.reset();
  if (platform::audio::AudioSystem* audio = services_.audio) {
    // A device plugged in or taken away shows in the pickers at once, the default's name too.
    deviceSubscription_ = audio->subscribe([this](const platform::audio::DeviceEvent&) {
      QMetaObject::invokeMethod(this, &GeneralSettingsViewModel::refreshDevices,
                                Qt::QueuedConnection);
    });
  }
  const auto relay = [this] { emit settingsChanged(); };
  if (SettingsManager* settings = services_.settings) {
    for (const auto signal :
         {&SettingsManager::showDockIconChanged, &SettingsManager::audioInputDeviceUIDChanged,
          &SettingsManager::avoidBluetoothMicrophoneChanged,
          &SettingsManager::keepMicrophoneWarmChanged, &SettingsManager::soundEffectsEnabledChanged,
          &SettingsManager::soundThemeChanged, &SettingsManager::soundEffectsVolumeChanged,
          &SettingsManager::soundOutputDeviceUIDChanged, &SettingsManager::overlayPositionChanged,
          &SettingsManager::visualizerStyleChanged,
          &SettingsManager::keepTranscriptInClipboardChanged,
          &SettingsManager::saveDictationsToHistoryChanged}) {
      connections_.push_back(connect(settings, signal, this, relay));
    }
    // The pickers' rows depend on the stored device as well as on the lists.
    for (const auto signal : {&SettingsManager::audioInputDeviceUIDChanged,
                              &SettingsManager::soundOutputDeviceUIDChanged}) {
      connections_.push_back(
          connect(settings, signal, this, &GeneralSettingsViewModel::devicesChanged));
    }
  }
  if (AppearanceManager* appearance = services_.appearance) {
    connections_.push_back(connect(appearance, &AppearanceManager::preferenceChanged, this, relay));
  }
  if (UpdaterManager* updater = services_.updater) {
    connections_.push_back(
        connect(updater, &UpdaterManager::canCheckForUpdatesChanged, this, relay));
    connections_.push_back(
        connect(updater, &UpdaterManager::automaticallyChecksForUpdatesChanged, this, relay));
  }
  if (HistoryManager* history = services_.history) {
    connections_.push_back(connect(history, &HistoryManager::retentionLimitChanged, this, relay));
  }
}

void GeneralSettingsViewModel::setSettingsObject(QObject* object) {
  if (settingsObject_ == object) return;
  settingsObject_ = object;
  bindStandardServices();
  emit servicesChanged();
}

void GeneralSettingsViewModel::setAppearanceObject(QObject* object) {
  if (appearanceObject_ == object) return;
  appearanceObject_ = object;
  bindStandardServices();
  emit servicesChanged();
}

void GeneralSettingsViewModel::setUpdaterObject(QObject* object) {
  if (updaterObject_ == object) return;
  updaterObject_ = object;
  bindStandardServices();
  emit servicesChanged();
}

void GeneralSettingsViewModel::setHistoryObject(QObject* object) {
  if (historyObject_ == object) return;
  historyObject_ = object;
  bindStandardServices();
  emit servicesChanged();
}

void GeneralSettingsViewModel::setCoordinatorObject(QObject* object) {
  if (coordinatorObject_ == object) return;
  coordinatorObject_ = object;
  bindStandardServices();
  emit servicesChanged();
}

void GeneralSettingsViewModel::bindStandardServices() {
  auto* settings = qobject_cast<SettingsManager*>(settingsObject_.data());
  auto* appearance = qobject_cast<AppearanceManager*>(appearanceObject_.data());
  auto* updater = qobject_cast<UpdaterManager*>(updaterObject_.data());
  auto* history = qobject_cast<HistoryManager*>(historyObject_.data());
  auto* coordinator = qobject_cast<DictationCoordinator*>(coordinatorObject_.data());
  // The window hands the services one by one; the page binds once it has them all.
  if (!settings || !appearance || !updater || !history || !coordinator) return;
  if (!standard_) standard_ = std::make_unique<StandardGeneralSettingsServices>();
  GeneralSettingsServices services;
  services.settings = settings;
  services.appearance = appearance;
  services.updater = updater;
  services.history = history;
  services.historyContext = &coordinator->modelContainer().mainContext();
  setServices(standard_->complete(std::move(services)));
}

void GeneralSettingsViewModel::appeared() {
  refreshDevices();
  const bool enabled = readLoginItemEnabled();
  if (enabled != launchAtLogin_) {
    launchAtLogin_ = enabled;
    emit launchAtLoginChanged();
  }
}

bool GeneralSettingsViewModel::readLoginItemEnabled() const {
  return services_.loginItem &&
         services_.loginItem->status() == platform::desktop::LoginItemStatus::enabled;
}

void GeneralSettingsViewModel::setLaunchAtLogin(bool enabled) {
  launchAtLogin_ = enabled;
  if (services_.loginItem && enabled != readLoginItemEnabled()) {
    try {
      if (enabled) {
        services_.loginItem->registerItem();
      } else {
        services_.loginItem->unregisterItem();
      }
    } catch (const platform::desktop::LoginItemError& error) {
      launchAtLoginError_ = error.what();
      launchAtLogin_ = readLoginItemEnabled();
    }
  }
  emit launchAtLoginChanged();
}

QString GeneralSettingsViewModel::launchAtLoginError() const {
  return launchAtLoginError_ ? qtext(*launchAtLoginError_) : QString();
}

void GeneralSettingsViewModel::dismissLaunchAtLoginError() {
  if (!launchAtLoginError_) return;
  launchAtLoginError_.reset();
  emit launchAtLoginChanged();
}

bool GeneralSettingsViewModel::showDockIcon() const {
  return services_.settings && services_.settings->showDockIcon();
}

void GeneralSettingsViewModel::setShowDockIcon(bool value) {
  // There is no dock to leave at once here: the choice takes effect at the next launch, when the
  // application starts in the tray only.
  if (services_.settings) services_.settings->setShowDockIcon(value);
}

QString GeneralSettingsViewModel::appearance() const {
  return qtext(rawValue(services_.appearance ? services_.appearance->preference()
                                             : AppearancePreference::system));
}

void GeneralSettingsViewModel::setAppearance(const QString& raw) {
  const auto preference = appearancePreferenceFromRawValue(raw.toStdString());
  if (preference && services_.appearance) services_.appearance->setPreference(*preference);
}

QVariantList GeneralSettingsViewModel::appearanceOptions() {
  return {labelledOption(QStringLiteral("System"), QStringLiteral("system")),
          labelledOption(QStringLiteral("Light"), QStringLiteral("light")),
          labelledOption(QStringLiteral("Dark"), QStringLiteral("dark"))};
}

bool GeneralSettingsViewModel::automaticallyChecksForUpdates() const {
  return services_.updater && services_.updater->automaticallyChecksForUpdates();
}

void GeneralSettingsViewModel::setAutomaticallyChecksForUpdates(bool value) {
  if (services_.updater) services_.updater->setAutomaticallyChecksForUpdates(value);
}

bool GeneralSettingsViewModel::canCheckForUpdates() const {
  return services_.updater && services_.updater->canCheckForUpdates();
}

void GeneralSettingsViewModel::checkForUpdates() {
  if (canCheckForUpdates()) services_.updater->controller().checkForUpdates();
}

QString GeneralSettingsViewModel::versionLabel() {
  return QStringLiteral("Version ") + qtext(UpdaterManager::currentVersion());
}

bool GeneralSettingsViewModel::checksForUpdates() const {
  return services_.updater && services_.updater->checksByItself();
}

QString GeneralSettingsViewModel::updatesFooter() const {
  // The updater keeps no date of a last check.
  if (!services_.updater || checksForUpdates()) return {};
  return qtext(services_.updater->updatesNote());
}

std::vector<DeviceOption> GeneralSettingsViewModel::inputOptions() const {
  return deviceOptions(
      inputDevices_, defaultInputDeviceName_,
      services_.settings ? services_.settings->audioInputDeviceUID() : std::nullopt);
}

std::vector<DeviceOption> GeneralSettingsViewModel::outputOptions() const {
  return deviceOptions(
      outputDevices_, defaultOutputDeviceName_,
      services_.settings ? services_.settings->soundOutputDeviceUID() : std::nullopt);
}

QVariantList GeneralSettingsViewModel::inputDeviceOptions() const {
  return deviceOptionList(inputOptions());
}

int GeneralSettingsViewModel::inputDeviceIndex() const {
  return selectedDeviceIndex(inputOptions(), services_.settings
                                                 ? services_.settings->audioInputDeviceUID()
                                                 : std::nullopt);
}

bool GeneralSettingsViewModel::inputDeviceMissing() const {
  return services_.settings &&
         missingInputDeviceUID(services_.settings->audioInputDeviceUID(), inputDevices_);
}

void GeneralSettingsViewModel::chooseInputDevice(int index) {
  const std::vector<DeviceOption> options = inputOptions();
  if (!services_.settings || index < 0 || index >= static_cast<int>(options.size())) return;
  services_.settings->setAudioInputDeviceUID(options[static_cast<std::size_t>(index)].uid);
}

void GeneralSettingsViewModel::refreshDevices() {
  if (!services_.audio) return;
  platform::audio::AudioSystem& audio = *services_.audio;
  try {
    inputDevices_ = AudioDevice::devices(audio, AudioDevice::Scope::input);
    defaultInputDeviceName_ = AudioDevice::defaultInputDeviceName(audio);
    outputDevices_ = AudioDevice::devices(audio, AudioDevice::Scope::output);
    defaultOutputDeviceName_ = AudioDevice::defaultOutputDeviceName(audio);
  } catch (const platform::audio::AudioError& error) {
    // Without a sound server the page still opens: it lists no devices, and the chosen ones
    // show as unavailable.
    generalSettingsLog().error("Could not list the audio devices: %{public}s",
                               std::string(error.what()));
    inputDevices_.clear();
    outputDevices_.clear();
    defaultInputDeviceName_.reset();
    defaultOutputDeviceName_.reset();
  }
  emit devicesChanged();
}

bool GeneralSettingsViewModel::avoidBluetoothMicrophone() const {
  return services_.settings && services_.settings->avoidBluetoothMicrophone();
}

void GeneralSettingsViewModel::setAvoidBluetoothMicrophone(bool value) {
  if (services_.settings) services_.settings->setAvoidBluetoothMicrophone(value);
}

bool GeneralSettingsViewModel::keepMicrophoneWarm() const {
  return services_.settings && services_.settings->keepMicrophoneWarm();
}

void GeneralSettingsViewModel::setKeepMicrophoneWarm(bool value) {
  if (services_.settings) services_.settings->setKeepMicrophoneWarm(value);
}

bool GeneralSettingsViewModel::soundEffectsEnabled() const {
  return services_.settings && services_.settings->soundEffectsEnabled();
}

void GeneralSettingsViewModel::setSoundEffectsEnabled(bool value) {
  if (services_.settings) services_.settings->setSoundEffectsEnabled(value);
}

QVariantList GeneralSettingsViewModel::soundThemeOptions() {
  QVariantList list;
  for (std::size_t i = 0; i < allSoundThemes.size(); ++i) {
    list.append(labelledOption(QString::fromLatin1(kSoundThemeLabels[i]),
                               qtext(rawValue(allSoundThemes[i]))));
  }
  return list;
}

int GeneralSettingsViewModel::soundThemeIndex() const {
  if (!services_.settings) return 0;
  const auto found =
      std::find(allSoundThemes.begin(), allSoundThemes.end(), services_.settings->soundTheme());
  return static_cast<int>(found - allSoundThemes.begin());
}

void GeneralSettingsViewModel::chooseSoundTheme(int index) {
  if (!services_.settings || index < 0 || index >= static_cast<int>(allSoundThemes.size())) return;
  const SoundTheme theme = allSoundThemes[static_cast<std::size_t>(index)];
  const bool changed = theme != services_.settings->soundTheme();
  services_.settings->setSoundTheme(theme);
  if (changed) previewSound(theme);
}

double GeneralSettingsViewModel::soundEffectsVolume() const {
  return services_.settings ? services_.settings->soundEffectsVolume() : 0;
}

void GeneralSettingsViewModel::setSoundEffectsVolume(double value) {
  if (services_.settings) services_.settings->setSoundEffectsVolume(std::clamp(value, 0.0, 1.0));
}

QVariantList GeneralSettingsViewModel::outputDeviceOptions() const {
  return deviceOptionList(outputOptions());
}

int GeneralSettingsViewModel::outputDeviceIndex() const {
  return selectedDeviceIndex(outputOptions(), services_.settings
                                                  ? services_.settings->soundOutputDeviceUID()
                                                  : std::nullopt);
}

void GeneralSettingsViewModel::chooseOutputDevice(int index) {
  const std::vector<DeviceOption> options = outputOptions();
  if (!services_.settings || index < 0 || index >= static_cast<int>(options.size())) return;
  const std::optional<std::string>& uid = options[static_cast<std::size_t>(index)].uid;
  const bool changed = uid != services_.settings->soundOutputDeviceUID();
  services_.settings->setSoundOutputDeviceUID(uid);
  if (changed) previewSound(services_.settings->soundTheme());
}

void GeneralSettingsViewModel::previewSound(SoundTheme theme) {
  if (!services_.playPreviewSound || !services_.continuousClock) return;
  // Not kept: a later preview neither waits for this one nor stops it.
  platform::async::DetachedTask<void>::start([play = services_.playPreviewSound,
                                              clock = services_.continuousClock, theme,
                                              device = services_.settings->soundOutputDeviceUID(),
                                              volume = services_.settings->soundEffectsVolume()] {
    return playSoundPreview(play, *clock, theme, device, volume);
  });
}

QString GeneralSettingsViewModel::overlayPosition() const {
  return qtext(
      rawValue(services_.settings ? services_.settings->overlayPosition() : OverlayPosition::top));
}

void GeneralSettingsViewModel::setOverlayPosition(const QString& raw) {
  if (services_.settings) {
    services_.settings->setOverlayPosition(overlayPositionFromRawValue(raw.toStdString()));
  }
}

QVariantList GeneralSettingsViewModel::overlayPositionOptions() {
  return {labelledOption(QStringLiteral("Top"), QStringLiteral("top")),
          labelledOption(QStringLiteral("Bottom"), QStringLiteral("bottom"))};
}

QString GeneralSettingsViewModel::visualizerStyle() const {
  return qtext(
      rawValue(services_.settings ? services_.settings->visualizerStyle() : VisualizerStyle::bars));
}

void GeneralSettingsViewModel::setVisualizerStyle(const QString& raw) {
  const auto style = visualizerStyleFromRawValue(raw.toStdString());
  if (style && services_.settings) services_.settings->setVisualizerStyle(*style);
}

QVariantList GeneralSettingsViewModel::visualizerStyleOptions() {
  QVariantList list;
  for (std::size_t i = 0; i < allVisualizerStyles.size(); ++i) {
    list.append(labelledOption(QString::fromLatin1(kVisualizerStyleLabels[i]),
                               qtext(rawValue(allVisualizerStyles[i]))));
  }
  return list;
}

QString GeneralSettingsViewModel::feedbackFooter() const {
  const QString preview = QStringLiteral("The visualiser preview above uses a simulated voice.");
  if (!soundEffectsEnabled()) return preview;
  return QStringLiteral(
             "Monitor and TV speakers often sleep between sounds and can swallow short cues "
             "\u2014 choose the built-in speakers if sounds are unreliable.\n\n") +
         preview;
}

bool GeneralSettingsViewModel::keepTranscriptInClipboard() const {
  return services_.settings && services_.settings->keepTranscriptInClipboard();
}

void GeneralSettingsViewModel::setKeepTranscriptInClipboard(bool value) {
  if (services_.settings) services_.settings->setKeepTranscriptInClipboard(value);
}

bool GeneralSettingsViewModel::saveDictationsToHistory() const {
  return services_.settings && services_.settings->saveDictationsToHistory();
}

void GeneralSettingsViewModel::setSaveDictationsToHistory(bool value) {
  if (services_.settings) services_.settings->setSaveDictationsToHistory(value);
}

QVariantList GeneralSettingsViewModel::retentionOptions() {
  QVariantList list;
  for (const char* label : kRetentionLabels) {
    list.append(labelledOption(QString::fromLatin1(label), QString::fromLatin1(label)));
  }
  return list;
}

int GeneralSettingsViewModel::retentionIndex() const {
  if (!services_.history) return 0;
  const auto found = std::find(allHistoryRetentionLimits.begin(), allHistoryRetentionLimits.end(),
                               services_.history->retentionLimit());
  return static_cast<int>(found - allHistoryRetentionLimits.begin());
}

void GeneralSettingsViewModel::chooseRetention(int index) {
  if (!services_.history || index < 0 ||
      index >= static_cast<int>(allHistoryRetentionLimits.size())) {
    return;
  }
  const HistoryRetentionLimit limit = allHistoryRetentionLimits[static_cast<std::size_t>(index)];
  if (limit == services_.history->retentionLimit()) return;
  services_.history->setRetentionLimit(limit);
  if (services_.historyContext) services_.history->enforceRetention(*services_.historyContext);
}

void GeneralSettingsViewModel::requestClearHistory() {
  if (showClearHistoryConfirmation_) return;
  showClearHistoryConfirmation_ = true;
  emit clearHistoryConfirmationChanged();
}

void GeneralSettingsViewModel::confirmClearHistory() {
  if (showClearHistoryConfirmation_ && services_.history && services_.historyContext) {
    services_.history->deleteAllEntries(*services_.historyContext);
  }
  cancelClearHistory();
}

void GeneralSettingsViewModel::cancelClearHistory() {
  if (!showClearHistoryConfirmation_) return;
  showClearHistoryConfirmation_ = false;
  emit clearHistoryConfirmationChanged();
}

}  // namespace sayl
