#include "app/ui/settings/models_page_model.h"

#include <QVariantMap>

#include <exception>
#include <string>

#include "app/settings/settings_manager.h"
#include "app/transcription/corvane_engine.h"
#include "app/transcription/max_model_language.h"
#include "app/transcription/model_manager.h"
#include "app/ui/settings/models_page_rules.h"
#include "platform/async/detached_task.h"
#include "platform/store/user_defaults.h"

namespace sayl {
namespace {

// No Linux machine reports a first-generation M1 model identifier.
constexpr bool kM1FamilyMachine = false;

QString modelsPageText(const std::string& text) { return QString::fromStdString(text); }

}  // namespace

ModelsPageModel::ModelsPageModel(QObject* parent) : QObject(parent) {}

ModelsPageModel::~ModelsPageModel() = default;

QObject* ModelsPageModel::modelManagerObject() const { return manager_; }

void ModelsPageModel::setModelManagerObject(QObject* object) {
  auto* manager = qobject_cast<ModelManager*>(object);
  if (manager == manager_) return;
  if (manager_) disconnect(manager_, nullptr, this, nullptr);
  manager_ = manager;
  if (manager_) {
    for (auto signal :
         {&ModelManager::modelsChanged, &ModelManager::selectedModelNameChanged,
          &ModelManager::showFriendlyNamesChanged, &ModelManager::downloadProgressChanged,
          &ModelManager::downloadingModelNameChanged, &ModelManager::isDownloadStalledChanged,
          &ModelManager::downloadRetryAttemptChanged}) {
      connect(manager_, signal, this, &ModelsPageModel::rowsChanged);
    }
    connect(manager_, &ModelManager::downloadErrorChanged, this,
            &ModelsPageModel::downloadErrorChanged);
  }
  emit servicesChanged();
  emit rowsChanged();
  emit downloadErrorChanged();
}

QObject* ModelsPageModel::settingsObject() const { return settings_; }

void ModelsPageModel::setSettingsObject(QObject* object) {
  auto* settings = qobject_cast<SettingsManager*>(object);
  if (settings == settings_) return;
  if (settings_) disconnect(settings_, nullptr, this, nullptr);
  settings_ = settings;
  if (settings_) {
    connect(settings_, &SettingsManager::typeAsYouSpeakEnabledChanged, this,
            &ModelsPageModel::typeAsYouSpeakEnabledChanged);
  }
  emit servicesChanged();
  emit typeAsYouSpeakEnabledChanged();
}

namespace {

// The catalogue's own badge; else "Live" for a model whose words show as they are spoken, as the
// page's footer promises.
std::string rowBadge(const CatalogueModel& model) {
  if (model.badge) return *model.badge;
  const auto engine = model.corvaneEngine();
  return engine && engine->isLive() ? std::string("Live") : std::string();
}

}  // namespace

QVariantList ModelsPageModel::rows(bool legacy) const {
  QVariantList rows;
  if (!manager_) return rows;
  const auto& selected = manager_->selectedModelName();
  const auto& downloading = manager_->downloadingModelName();
  for (const CatalogueModel& model : manager_->models()) {
    if (model.isLegacy != legacy) continue;
    if (!modelShownOnThisMachine(model, selected, kM1FamilyMachine)) continue;
    const bool isDownloading = downloading && *downloading == model.internalName;
    const double progress = isDownloading ? manager_->downloadProgress() : 0;
    const bool stalled = isDownloading && manager_->isDownloadStalled();
    const int retryAttempt = isDownloading ? manager_->downloadRetryAttempt() : 0;
    rows.append(QVariantMap{
        {QStringLiteral("internalName"), modelsPageText(model.internalName)},
        {QStringLiteral("displayName"),
         modelsPageText(manager_->showFriendlyNames() ? model.friendlyName : model.displayName)},
        {QStringLiteral("badge"), modelsPageText(rowBadge(model))},
        {QStringLiteral("languageSupport"), modelsPageText(model.languageSupport)},
        {QStringLiteral("accuracyStars"), model.accuracyStars},
        {QStringLiteral("speedStars"), model.speedStars},
        {QStringLiteral("storageSize"), modelsPageText(model.storageSize)},
        {QStringLiteral("whenToUse"), modelsPageText(model.whenToUse.value_or(""))},
        {QStringLiteral("isDownloaded"), model.isDownloaded},
        {QStringLiteral("isSelected"), selected && *selected == model.internalName},
        {QStringLiteral("isDownloading"), isDownloading},
        // One download runs at a time: while it does, the others cannot be asked for.
        {QStringLiteral("downloadBlocked"), manager_->isDownloading() && !isDownloading},
        {QStringLiteral("downloadProgress"), progress},
        {QStringLiteral("isStalled"), stalled},
        {QStringLiteral("progressText"),
         modelsPageText(downloadProgressText(progress, stalled, retryAttempt,
                                             ModelManager::maximumDownloadAttempts))},
    });
  }
  return rows;
}

bool ModelsPageModel::hasDownloadedCohereModel() const {
  return manager_ && sayl::hasDownloadedCohereModel(manager_->models());
}

bool ModelsPageModel::selectedIsLegacy() const {
  if (!manager_) return false;
  const auto selected = manager_->selectedCatalogueModel();
  return selected && selected->isLegacy;
}

void ModelsPageModel::setShowAllTranscriptionModels(bool show) {
  if (show == showAllTranscriptionModels_) return;
  showAllTranscriptionModels_ = show;
  emit showAllTranscriptionModelsChanged();
}

bool ModelsPageModel::typeAsYouSpeakEnabled() const {
  return settings_ && settings_->typeAsYouSpeakEnabled();
}

void ModelsPageModel::setTypeAsYouSpeakEnabled(bool enabled) {
  if (settings_) settings_->setTypeAsYouSpeakEnabled(enabled);
}

bool ModelsPageModel::showFriendlyNames() const {
  return manager_ && manager_->showFriendlyNames();
}

void ModelsPageModel::setShowFriendlyNames(bool show) {
  if (manager_) manager_->setShowFriendlyNames(show);
}

platform::store::UserDefaults& ModelsPageModel::defaults() const {
  return defaults_ ? *defaults_ : platform::store::UserDefaults::standard();
}

QString ModelsPageModel::maxModelLanguage() const {
  return modelsPageText(defaults().stringForKey(maxModelLanguageKey).value_or("auto"));
}

void ModelsPageModel::setMaxModelLanguage(const QString& language) {
  // Only the choices the picker offers are stored.
  const std::string value = language.toStdString();
  bool offered = false;
  for (const LanguageOption& option : maxModelLanguageOptions()) offered |= option.value == value;
  if (!offered || value == maxModelLanguage().toStdString()) return;
  defaults().set(maxModelLanguageKey, value);
  emit maxModelLanguageChanged();
}

QVariantList ModelsPageModel::languageOptions() const {
  QVariantList options;
  for (const LanguageOption& option : maxModelLanguageOptions()) {
    options.append(QVariantMap{{QStringLiteral("value"), modelsPageText(option.value)},
                               {QStringLiteral("text"), modelsPageText(option.label)}});
  }
  return options;
}

QString ModelsPageModel::downloadError() const {
  if (!manager_ || !manager_->downloadError()) return QStringLiteral("Unknown error");
  return modelsPageText(*manager_->downloadError());
}

bool ModelsPageModel::downloadFailed() const {
  return manager_ && manager_->downloadError().has_value();
}

void ModelsPageModel::pageShown() {
  if (selectedIsLegacy()) setShowAllTranscriptionModels(true);
}

void ModelsPageModel::selectModel(const QString& name) {
  if (manager_) manager_->selectModel(name.toStdString());
}

void ModelsPageModel::downloadModel(const QString& name) {
  if (!manager_) return;
  platform::async::DetachedTask<void>::start(
      [manager = manager_, name = name.toStdString()]() -> QCoro::Task<void> {
        try {
          co_await manager->startModelDownload(name);
        } catch (const std::exception&) {
          // The manager has already put the failure into its download error.
        }
      });
}

void ModelsPageModel::deleteModel(const QString& name) {
  if (!manager_) return;
  platform::async::DetachedTask<void>::start(
      [manager = manager_, name = name.toStdString()]() -> QCoro::Task<void> {
        try {
          co_await manager->deleteModel(name);
        } catch (const std::exception&) {
          // A model that could not be deleted stays listed as downloaded.
        }
      });
}

void ModelsPageModel::clearDownloadError() {
  if (manager_) manager_->clearDownloadError();
}

}  // namespace sayl
