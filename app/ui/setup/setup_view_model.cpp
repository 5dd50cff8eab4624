#include "app/ui/setup/setup_view_model.h"

#include <QVariantMap>

#include "app/dictation/dictation_coordinator.h"
#include "app/dictation/permissions_manager.h"
#include "app/text/spelling_localization_service.h"
#include "app/transcription/model_manager.h"
#include "app/ui/setup/standard_setup_services.h"
#include "platform/log/app_subsystem.h"
#include "platform/log/logger.h"
#include "platform/store/user_defaults.h"

namespace sayl {
namespace {

const platform::log::Logger& setupViewLogger() {
  static const platform::log::Logger instance(std::string(platform::log::kAppSubsystem),
                                              "Onboarding");
  return instance;
}

QVariantMap stepEntry(const char* number, const std::string& title, bool done, bool downloading) {
  return QVariantMap{{QStringLiteral("number"), QString::fromLatin1(number)},
                     {QStringLiteral("title"), QString::fromStdString(title)},
                     {QStringLiteral("done"), done},
                     {QStringLiteral("downloading"), downloading && !done}};
}

}  // namespace

SetupViewModel::SetupViewModel(QObject* parent) : QObject(parent) {}

SetupViewModel::~SetupViewModel() = default;

void SetupViewModel::setServices(std::shared_ptr<SetupServices> services) {
  services_ = std::move(services);
  services_->observe([self = QPointer<SetupViewModel>(this)] {
    if (self) self->reload();
  });
  reload();
}

void SetupViewModel::setModelManager(QObject* modelManager) {
  if (modelManager_ == modelManager) return;
  modelManager_ = modelManager;
  bindServices();
  emit servicesChanged();
}

void SetupViewModel::setPermissions(QObject* permissions) {
  if (permissions_ == permissions) return;
  permissions_ = permissions;
  bindServices();
  emit servicesChanged();
}

void SetupViewModel::setCoordinator(QObject* coordinator) {
  if (coordinator_ == coordinator) return;
  coordinator_ = coordinator;
  bindServices();
  emit servicesChanged();
}

void SetupViewModel::bindServices() {
  auto* models = qobject_cast<ModelManager*>(modelManager_.data());
  auto* permissions = qobject_cast<PermissionsManager*>(permissions_.data());
  auto* coordinator = qobject_cast<DictationCoordinator*>(coordinator_.data());
  if (!models || !permissions || !coordinator || services_) return;
  setServices(std::make_shared<StandardSetupServices>(StandardSetupServices::Services{
      .modelManager = *models,
      .permissions = *permissions,
      .hotkeyMonitor = coordinator->hotkeyMonitor(),
      .settings = coordinator->settings(),
      .textCleanupManager = coordinator->textCleanupManager(),
      .defaults = platform::store::UserDefaults::standard(),
  }));
}

void SetupViewModel::reload() {
  if (!services_) return;
  SetupServicesState state = services_->state();
  if (state == state_) return;
  state_ = std::move(state);
  emit changed();
}

bool SetupViewModel::liveModelSelected() const {
  return isLiveModelSelected(state_.models, state_.selectedModelName);
}

QVariantList SetupViewModel::steps() const {
  const std::optional<CatalogueModel> downloaded =
      setupDownloadedModel(state_.models, state_.selectedModelName);
  const std::string modelTitle = downloadStepTitle(
      state_.isDownloading, state_.downloadProgress, state_.downloadRetryAttempt,
      ModelManager::maximumDownloadAttempts, downloaded, state_.showFriendlyNames);
  return {
      stepEntry("1", "Microphone", state_.microphone == SetupMicrophoneStatus::granted, false),
      stepEntry("2", "Sending Keys", state_.accessibilityGranted, false),
      stepEntry("3", "Reading the Hotkey", state_.inputMonitoringGranted, false),
      stepEntry("4", modelTitle, downloaded.has_value(), state_.isDownloading),
  };
}

QStringList SetupViewModel::hotkeySideOptionTexts() const {
  QStringList texts;
  for (const std::string& text : hotkeySideOptions(state_.hotkey)) {
    texts << QString::fromStdString(text);
  }
  return texts;
}

int SetupViewModel::hotkeySideIndex() const {
  switch (hotkeySide(state_.hotkey)) {
    case Modifier::Side::left:
      return 0;
    case Modifier::Side::either:
      return 1;
    case Modifier::Side::right:
      return 2;
  }
  return 1;
}

QString SetupViewModel::spellingCaption() const {
  return QString::fromStdString(exampleText(state_.spellingVariant));
}

QString SetupViewModel::finishLabel() const {
  const bool allGranted = state_.microphone == SetupMicrophoneStatus::granted &&
                          state_.accessibilityGranted && state_.inputMonitoringGranted;
  const bool hasModel = setupDownloadedModel(state_.models, state_.selectedModelName).has_value();
  return allGranted && hasModel ? QStringLiteral("Start Dictating")
                                : QStringLiteral("Finish Later");
}

QString SetupViewModel::hotkeyLine() const {
  return state_.hotkeyInX11WindowsOnly
             ? QStringLiteral("Hold the dictation hotkey in an X11 application's window.")
             : QStringLiteral("Hold the dictation hotkey anywhere.");
}

void SetupViewModel::setDownloadErrorPresented(bool presented) {
  if (!presented && services_) services_->clearDownloadError();
}

QString SetupViewModel::downloadFailureMessage() const {
  if (!state_.downloadError) return QStringLiteral("Unknown error");
  return QString::fromStdString(*state_.downloadError);
}

void SetupViewModel::appear() {
  if (!services_) return;
  appearTask_ =
      platform::async::DetachedTask<void>::start([services = services_]() -> QCoro::Task<void> {
        services->refreshPermissions();
        co_await services->loadCatalogue();
      });
}

void SetupViewModel::openPrivacySettings(std::string_view anchor) {
  services_->openPrivacySettings(anchor);
  const std::string guidance = services_->state().privacyGuidance;
  if (!guidance.empty()) emit privacyGuidanceRequested(QString::fromStdString(guidance));
}

void SetupViewModel::requestMicrophone() {
  if (!services_) return;
  if (state_.microphone != SetupMicrophoneStatus::undetermined) {
    openPrivacySettings(PermissionsManager::microphoneAnchor);
    return;
  }
  microphoneTask_ =
      platform::async::DetachedTask<void>::start([services = services_]() -> QCoro::Task<void> {
        co_await services->requestRecordPermission();
        services->refreshPermissions();
      });
}

void SetupViewModel::enableAccessibility() {
  if (!services_) return;
  services_->promptForAccessibility();
  if (!services_->state().accessibilityGranted) {
    openPrivacySettings(PermissionsManager::accessibilityAnchor);
  }
}

void SetupViewModel::enableInputMonitoring() {
  if (!services_) return;
  const bool granted = services_->requestListenAccess();
  if (!granted) openPrivacySettings(PermissionsManager::inputMonitoringAnchor);
}

void SetupViewModel::chooseModel(int answer) {
  if (!services_ || answer < 0 || answer > 2) return;
  const std::optional<CatalogueModel> model =
      answerModel(state_.models, static_cast<LanguageAnswer>(answer));
  if (!model) return;
  // Read afresh: a download started elsewhere since the last redraw counts too.
  if (services_->state().isDownloading) return;
  downloadTask_ = platform::async::DetachedTask<void>::start(
      [services = services_, name = model->internalName]() -> QCoro::Task<void> {
        try {
          co_await services->startModelDownload(name);
        } catch (const std::exception& error) {
          // The model manager stored its text, which raises the download-failure alert.
          setupViewLogger().info("The first model's download failed: %{public}s", error.what());
          co_return;
        }
        services->selectModel(name);
      });
}

void SetupViewModel::setHotkeySide(int index) {
  if (!services_ || index < 0 || index > 2 || !offersHotkeySide(state_.hotkey)) return;
  constexpr Modifier::Side kSides[] = {Modifier::Side::left, Modifier::Side::either,
                                       Modifier::Side::right};
  services_->setHotkey(hotkeyOnSide(state_.hotkey, kSides[index]));
}

void SetupViewModel::setSpelling(int index) {
  if (!services_ || index < 0 || index >= static_cast<int>(allSpellingVariants.size())) return;
  services_->setSpellingVariant(allSpellingVariants[static_cast<std::size_t>(index)]);
}

void SetupViewModel::setOverlay(int index) {
  if (!services_) return;
  services_->setOverlayPosition(index == 1 ? OverlayPosition::bottom : OverlayPosition::top);
}

void SetupViewModel::setTypeAsYouSpeak(bool enabled) {
  if (services_) services_->setTypeAsYouSpeakEnabled(enabled);
}

void SetupViewModel::finishSetup() {
  if (services_) services_->markSetupCompleted();
  emit dismissRequested();
}

void SetupViewModel::acknowledgeDownloadFailure() {
  if (services_) services_->clearDownloadError();
}

}  // namespace sayl
