#pragma once

#include <QCoro/QCoroTask>

#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "app/settings/hot_key.h"
#include "app/settings/overlay_position.h"
#include "app/text/spelling_variant.h"
#include "app/transcription/catalogue_model.h"

namespace sayl {

enum class SetupMicrophoneStatus { granted, denied, undetermined };

// Everything the onboarding reads of the services, at one moment.
struct SetupServicesState {
  std::vector<CatalogueModel> models;
  std::optional<std::string> selectedModelName;
  bool showFriendlyNames = true;
  bool isDownloading = false;
  double downloadProgress = 0;
  // The attempt a failed download is retrying with, until it makes progress; 0: none.
  int downloadRetryAttempt = 0;
  std::optional<std::string> downloadError;
  SetupMicrophoneStatus microphone = SetupMicrophoneStatus::undetermined;
  bool accessibilityGranted = false;
  bool inputMonitoringGranted = false;
  // The hot key is heard only while an X11 application's window has the focus.
  bool hotkeyInX11WindowsOnly = false;
  HotKey hotkey;
  SpellingVariant spellingVariant = SpellingVariant::automatic;
  OverlayPosition overlayPosition = OverlayPosition::top;
  bool typeAsYouSpeakEnabled = true;
  // The advice the permissions service last gave for a permission the user wants to grant.
  std::string privacyGuidance;

  friend bool operator==(const SetupServicesState&, const SetupServicesState&) = default;
};

// The services of the onboarding, as its view model uses them: the application's services in
// the running app, a double in tests. Main thread.
class SetupServices {
 public:
  virtual ~SetupServices() = default;

  virtual SetupServicesState state() const = 0;
  // `changed` runs whenever a value of state() may have changed.
  virtual void observe(std::function<void()> changed) = 0;

  virtual void refreshPermissions() = 0;
  virtual QCoro::Task<void> loadCatalogue() = 0;
  // Asks for the record permission; the answer arrives through the permissions' state.
  virtual QCoro::Task<void> requestRecordPermission() = 0;
  virtual void openPrivacySettings(std::string_view anchor) = 0;
  virtual void promptForAccessibility() = 0;
  // Asks whether global key events may be read; true when they may.
  virtual bool requestListenAccess() = 0;

  // Throws the model manager's error, whose text it has stored as the download error.
  virtual QCoro::Task<void> startModelDownload(std::string internalName) = 0;
  virtual void selectModel(const std::string& internalName) = 0;
  virtual void clearDownloadError() = 0;

  virtual void setHotkey(const HotKey& hotkey) = 0;
  virtual void setSpellingVariant(SpellingVariant variant) = 0;
  virtual void setOverlayPosition(OverlayPosition position) = 0;
  virtual void setTypeAsYouSpeakEnabled(bool enabled) = 0;
  // Stores that the onboarding was finished, so it does not open by itself again.
  virtual void markSetupCompleted() = 0;
};

}  // namespace sayl
