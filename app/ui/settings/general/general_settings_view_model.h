#pragma once

#include <QObject>
#include <QPointer>
#include <QString>
#include <QVariantList>

#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "app/audio/audio_device.h"
#include "app/audio/sound_theme.h"
#include "app/ui/settings/general/device_options.h"
#include "app/ui/settings/general/general_settings_services.h"

namespace platform::audio {
class DeviceSubscription;
}

namespace sayl {

class StandardGeneralSettingsServices;

// The General settings page: the login item, the window at launch, the appearance, updates,
// microphone, feedback sounds, the recording indicator, the clipboard and the history. Every
// setting belongs to a service and is written through at once; the page keeps only the device
// lists, the login toggle and its alert, and the clear-history question. The choose... and
// set... operations are the user's changes, so each runs its handler; the page calls none of
// them while it is first drawn. Main thread only.
//
// QML makes it with no arguments and hands it the settings window's services (under names of
// their own, so a binding never reads the property it sets).
class GeneralSettingsViewModel : public QObject {
  Q_OBJECT
  Q_PROPERTY(
      QObject* settingsService READ settingsObject WRITE setSettingsObject NOTIFY servicesChanged)
  Q_PROPERTY(QObject* appearanceService READ appearanceObject WRITE setAppearanceObject NOTIFY
                 servicesChanged)
  Q_PROPERTY(
      QObject* updaterService READ updaterObject WRITE setUpdaterObject NOTIFY servicesChanged)
  Q_PROPERTY(
      QObject* historyService READ historyObject WRITE setHistoryObject NOTIFY servicesChanged)
  Q_PROPERTY(
      QObject* coordinator READ coordinatorObject WRITE setCoordinatorObject NOTIFY servicesChanged)

  Q_PROPERTY(
      bool launchAtLogin READ launchAtLogin WRITE setLaunchAtLogin NOTIFY launchAtLoginChanged)
  Q_PROPERTY(QString launchAtLoginError READ launchAtLoginError NOTIFY launchAtLoginChanged)
  Q_PROPERTY(bool showDockIcon READ showDockIcon WRITE setShowDockIcon NOTIFY settingsChanged)
  Q_PROPERTY(QString appearance READ appearance WRITE setAppearance NOTIFY settingsChanged)
  Q_PROPERTY(QVariantList appearanceOptions READ appearanceOptions CONSTANT)

  Q_PROPERTY(bool automaticallyChecksForUpdates READ automaticallyChecksForUpdates WRITE
                 setAutomaticallyChecksForUpdates NOTIFY settingsChanged)
  Q_PROPERTY(bool canCheckForUpdates READ canCheckForUpdates NOTIFY settingsChanged)
  Q_PROPERTY(bool checksForUpdates READ checksForUpdates NOTIFY servicesChanged)
  Q_PROPERTY(QString versionLabel READ versionLabel CONSTANT)
  Q_PROPERTY(QString updatesFooter READ updatesFooter NOTIFY servicesChanged)

  Q_PROPERTY(QVariantList inputDeviceOptions READ inputDeviceOptions NOTIFY devicesChanged)
  Q_PROPERTY(int inputDeviceIndex READ inputDeviceIndex NOTIFY devicesChanged)
  Q_PROPERTY(bool inputDeviceMissing READ inputDeviceMissing NOTIFY devicesChanged)
  Q_PROPERTY(bool avoidBluetoothMicrophone READ avoidBluetoothMicrophone WRITE
                 setAvoidBluetoothMicrophone NOTIFY settingsChanged)
  Q_PROPERTY(bool keepMicrophoneWarm READ keepMicrophoneWarm WRITE setKeepMicrophoneWarm NOTIFY
                 settingsChanged)

  Q_PROPERTY(bool soundEffectsEnabled READ soundEffectsEnabled WRITE setSoundEffectsEnabled NOTIFY
                 settingsChanged)
  Q_PROPERTY(QVariantList soundThemeOptions READ soundThemeOptions CONSTANT)
  Q_PROPERTY(int soundThemeIndex READ soundThemeIndex NOTIFY settingsChanged)
  Q_PROPERTY(double soundEffectsVolume READ soundEffectsVolume WRITE setSoundEffectsVolume NOTIFY
                 settingsChanged)
  Q_PROPERTY(QVariantList outputDeviceOptions READ outputDeviceOptions NOTIFY devicesChanged)
  Q_PROPERTY(int outputDeviceIndex READ outputDeviceIndex NOTIFY devicesChanged)
  Q_PROPERTY(
      QString overlayPosition READ overlayPosition WRITE setOverlayPosition NOTIFY settingsChanged)
  Q_PROPERTY(QVariantList overlayPositionOptions READ overlayPositionOptions CONSTANT)
  Q_PROPERTY(
      QString visualizerStyle READ visualizerStyle WRITE setVisualizerStyle NOTIFY settingsChanged)
  Q_PROPERTY(QVariantList visualizerStyleOptions READ visualizerStyleOptions CONSTANT)
  Q_PROPERTY(QString feedbackFooter READ feedbackFooter NOTIFY settingsChanged)

  Q_PROPERTY(bool keepTranscriptInClipboard READ keepTranscriptInClipboard WRITE
                 setKeepTranscriptInClipboard NOTIFY settingsChanged)
  Q_PROPERTY(bool saveDictationsToHistory READ saveDictationsToHistory WRITE
                 setSaveDictationsToHistory NOTIFY settingsChanged)
  Q_PROPERTY(QVariantList retentionOptions READ retentionOptions CONSTANT)
  Q_PROPERTY(int retentionIndex READ retentionIndex NOTIFY settingsChanged)
  Q_PROPERTY(bool showClearHistoryConfirmation READ showClearHistoryConfirmation NOTIFY
                 clearHistoryConfirmationChanged)

 public:
  explicit GeneralSettingsViewModel(QObject* parent = nullptr);
  ~GeneralSettingsViewModel() override;

  // Binds the page to its services (tests; QML goes through the window's services). The
  // login toggle reads the login item now.
  void setServices(GeneralSettingsServices services);

  QObject* settingsObject() const { return settingsObject_; }
  void setSettingsObject(QObject* object);
  QObject* appearanceObject() const { return appearanceObject_; }
  void setAppearanceObject(QObject* object);
  QObject* updaterObject() const { return updaterObject_; }
  void setUpdaterObject(QObject* object);
  QObject* historyObject() const { return historyObject_; }
  void setHistoryObject(QObject* object);
  QObject* coordinatorObject() const { return coordinatorObject_; }
  void setCoordinatorObject(QObject* object);

  // Each time the page is shown: the device lists and the login item's state, afresh.
  Q_INVOKABLE void appeared();

  bool launchAtLogin() const { return launchAtLogin_; }
  // Registers or unregisters the login item when `enabled` differs from its state; a refusal
  // shows the alert and puts the toggle back to the item's real state.
  void setLaunchAtLogin(bool enabled);
  QString launchAtLoginError() const;
  // The alert's "OK", and any other way it closes.
  Q_INVOKABLE void dismissLaunchAtLoginError();

  bool showDockIcon() const;
  void setShowDockIcon(bool value);
  QString appearance() const;
  void setAppearance(const QString& rawValue);
  static QVariantList appearanceOptions();

  bool automaticallyChecksForUpdates() const;
  void setAutomaticallyChecksForUpdates(bool value);
  bool canCheckForUpdates() const;
  Q_INVOKABLE void checkForUpdates();
  // Whether the application checks for updates at all; where the package manager brings them,
  // the page offers no switch and no check, and its footer says so.
  bool checksForUpdates() const;
  static QString versionLabel();
  QString updatesFooter() const;

  // Each option: {"text"}, as the pickers read it.
  QVariantList inputDeviceOptions() const;
  int inputDeviceIndex() const;
  bool inputDeviceMissing() const;
  Q_INVOKABLE void chooseInputDevice(int index);
  Q_INVOKABLE void refreshDevices();
  bool avoidBluetoothMicrophone() const;
  void setAvoidBluetoothMicrophone(bool value);
  bool keepMicrophoneWarm() const;
  void setKeepMicrophoneWarm(bool value);

  bool soundEffectsEnabled() const;
  void setSoundEffectsEnabled(bool value);
  static QVariantList soundThemeOptions();
  int soundThemeIndex() const;
  // A new theme is stored and previewed.
  Q_INVOKABLE void chooseSoundTheme(int index);
  double soundEffectsVolume() const;
  void setSoundEffectsVolume(double value);
  QVariantList outputDeviceOptions() const;
  int outputDeviceIndex() const;
  // A new output is stored and the current theme previewed on it.
  Q_INVOKABLE void chooseOutputDevice(int index);
  QString overlayPosition() const;
  void setOverlayPosition(const QString& rawValue);
  static QVariantList overlayPositionOptions();
  QString visualizerStyle() const;
  void setVisualizerStyle(const QString& rawValue);
  static QVariantList visualizerStyleOptions();
  QString feedbackFooter() const;

  bool keepTranscriptInClipboard() const;
  void setKeepTranscriptInClipboard(bool value);
  bool saveDictationsToHistory() const;
  void setSaveDictationsToHistory(bool value);
  static QVariantList retentionOptions();
  int retentionIndex() const;
  // A new limit is stored and applied to the history at once.
  Q_INVOKABLE void chooseRetention(int index);
  bool showClearHistoryConfirmation() const { return showClearHistoryConfirmation_; }
  Q_INVOKABLE void requestClearHistory();
  Q_INVOKABLE void confirmClearHistory();
  // "Cancel", and any other way the question closes.
  Q_INVOKABLE void cancelClearHistory();

 signals:
  void servicesChanged();
  void settingsChanged();
  void launchAtLoginChanged();
  void devicesChanged();
  void clearHistoryConfirmationChanged();

 private:
  void bindStandardServices();
  void connectServices();
  bool readLoginItemEnabled() const;
  void previewSound(SoundTheme theme);
  std::vector<DeviceOption> inputOptions() const;
  std::vector<DeviceOption> outputOptions() const;

  QPointer<QObject> settingsObject_;
  QPointer<QObject> appearanceObject_;
  QPointer<QObject> updaterObject_;
  QPointer<QObject> historyObject_;
  QPointer<QObject> coordinatorObject_;
  std::unique_ptr<StandardGeneralSettingsServices> standard_;
  GeneralSettingsServices services_;
  std::vector<QMetaObject::Connection> connections_;
  // Ends before anything its handler reaches.
  std::unique_ptr<platform::audio::DeviceSubscription> deviceSubscription_;

  bool launchAtLogin_ = false;
  std::optional<std::string> launchAtLoginError_;
  bool showClearHistoryConfirmation_ = false;
  std::vector<AudioDevice> inputDevices_;
  std::optional<std::string> defaultInputDeviceName_;
  std::vector<AudioDevice> outputDevices_;
  std::optional<std::string> defaultOutputDeviceName_;
};

}  // namespace sayl
