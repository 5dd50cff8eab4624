#include "app/ui/settings/diagnostics/diagnostics_view_model.h"

#include <QLocale>
#include <QPointer>
#include <QVariantMap>

#include <algorithm>
#include <fstream>
#include <sstream>
#include <stop_token>

#include "app/common/dictation_error.h"
#include "app/dictation/dictation_coordinator.h"
#include "app/recording/recent_dictation_details.h"
#include "app/transcription/model_manager.h"
#include "app/ui/settings/diagnostics/diagnostics_texts.h"
#include "app/ui/settings/diagnostics/standard_diagnostics_services.h"
#include "platform/async/one_shot.h"

namespace sayl {
namespace {

std::filesystem::path pathOf(const QString& url) {
  return std::filesystem::path(url.toStdString());
}

QString textOf(const std::filesystem::path& path) { return QString::fromStdString(path.string()); }

std::optional<std::string> readNote(const std::filesystem::path& recording) {
  std::filesystem::path note = recording;
  note.replace_extension("txt");
  std::ifstream in(note, std::ios::binary);
  if (!in) return std::nullopt;
  std::ostringstream text;
  text << in.rdbuf();
  if (in.bad()) return std::nullopt;
  return text.str();
}

}  // namespace

DiagnosticsViewModel::DiagnosticsViewModel(QObject* parent) : QObject(parent) {}

DiagnosticsViewModel::~DiagnosticsViewModel() {
  // The run must not outlive the page it writes into.
  if (runTask_) runTask_->cancel();
}

void DiagnosticsViewModel::setServices(std::shared_ptr<DiagnosticsServices> services) {
  services_ = std::move(services);
  models_ = services_->models();
  wasBusy_ = services_->isBusy();
  const QPointer<DiagnosticsViewModel> self(this);
  services_->observe(
      [self] {
        if (!self) return;
        self->models_ = self->services_->models();
        emit self->modelsChanged();
        emit self->comparisonChanged();
      },
      [self] {
        if (self) self->busyChanged();
      });
  emit modelsChanged();
  emit switchesChanged();
}

void DiagnosticsViewModel::setCoordinator(QObject* coordinator) {
  if (coordinator_ == coordinator) return;
  coordinator_ = coordinator;
  bindServices();
  emit servicesChanged();
}

void DiagnosticsViewModel::setModelManager(QObject* modelManager) {
  if (modelManager_ == modelManager) return;
  modelManager_ = modelManager;
  bindServices();
  emit servicesChanged();
}

void DiagnosticsViewModel::bindServices() {
  auto* coordinator = qobject_cast<DictationCoordinator*>(coordinator_.data());
  auto* models = qobject_cast<ModelManager*>(modelManager_.data());
  if (!coordinator || !models || services_) return;
  setServices(std::make_shared<StandardDiagnosticsServices>(*coordinator, *models));
}

void DiagnosticsViewModel::busyChanged() {
  const bool busy = services_->isBusy();
  const bool becameIdle = wasBusy_ && !busy;
  wasBusy_ = busy;
  if (!becameIdle) return;
  for (const std::function<void()>& wake : std::exchange(idleWaiters_, {})) wake();
  reloadUnfinished();
  reloadRecent();
  if (!runningModel_) reloadClip();
  emit filesChanged();
}

// -- Reading the files

void DiagnosticsViewModel::appear() {
  if (!services_) return;
  reloadAll();
}

void DiagnosticsViewModel::reloadAll() {
  reloadUnfinished();
  reloadRecent();
  reloadClip();
  emit filesChanged();
}

void DiagnosticsViewModel::reloadUnfinished() {
  const DiagnosticsPaths paths = services_->paths();
  std::vector<UnfinishedRecordings::Item> items =
      UnfinishedRecordings::list(paths.unfinishedFolder);
  const std::optional<double> rejectedLength =
      UnfinishedRecordings::audioDuration(paths.lastRejectedRecording);
  std::error_code error;
  const auto rejectedDate = std::filesystem::last_write_time(paths.lastRejectedRecording, error);
  if (rejectedLength && *rejectedLength >= 1.0 && !error) {
    items.push_back({paths.lastRejectedRecording, rejectedDate});
  }
  std::stable_sort(items.begin(), items.end(),
                   [](const auto& a, const auto& b) { return a.date > b.date; });
  items_ = std::move(items);
  std::map<std::filesystem::path, ItemInfo> info;
  for (const UnfinishedRecordings::Item& item : items_) {
    info[item.url] = ItemInfo{UnfinishedRecordings::audioDuration(item.url), readNote(item.url)};
  }
  itemInfo_ = std::move(info);
  levelsLogExists_ = std::filesystem::exists(paths.levelsLog, error);
}

void DiagnosticsViewModel::reloadRecent() {
  recent_ = RecentDictations::list(services_->paths().recentFolder);
}

void DiagnosticsViewModel::reloadClip() {
  const std::filesystem::path clip = services_->paths().comparisonClip;
  std::error_code error;
  const bool present = std::filesystem::exists(clip, error);
  const auto date = std::filesystem::last_write_time(clip, error);
  if (!present || error) {
    clipDate_.reset();
    clipDuration_.reset();
    return;
  }
  clipDate_ = date;
  clipDuration_ = UnfinishedRecordings::audioDuration(clip);
}

// -- What the page shows

QVariantList DiagnosticsViewModel::unfinished() const {
  QVariantList list;
  for (const UnfinishedRecordings::Item& item : items_) {
    const auto found = itemInfo_.find(item.url);
    const ItemInfo info = found == itemInfo_.end() ? ItemInfo{} : found->second;
    list << QVariantMap{
        {QStringLiteral("url"), textOf(item.url)},
        {QStringLiteral("date"), shortDateTimeText(item.date)},
        {QStringLiteral("duration"), info.duration ? minuteSecondText(*info.duration) : QString()},
        {QStringLiteral("note"),
         info.note ? QString::fromStdString(noteSummary(*info.note)) : QString()},
        {QStringLiteral("noteHelp"), QString::fromStdString(info.note.value_or(""))},
        {QStringLiteral("working"), working_ == item.url},
    };
  }
  return list;
}

bool DiagnosticsViewModel::canTranscribe() const {
  if (!models_.selectedModelName) return false;
  return std::any_of(models_.models.begin(), models_.models.end(), [&](const CatalogueModel& m) {
    return m.internalName == *models_.selectedModelName && m.isDownloaded;
  });
}

bool DiagnosticsViewModel::keepRecent() const {
  return services_ && services_->keepRecentDictations();
}

void DiagnosticsViewModel::setKeepRecent(bool keep) {
  if (!services_ || keep == keepRecent()) return;
  services_->setKeepRecentDictations(keep);
  emit switchesChanged();
}

QVariantList DiagnosticsViewModel::recent() const {
  QVariantList list;
  for (const RecentDictations::Item& item : recent_) {
    const RecentDictationDetails& details = item.details;
    QStringList alerts;
    for (const std::string& line : details.liveGaps) alerts << QString::fromStdString(line);
    for (const std::string& line : details.captureRestarts) alerts << QString::fromStdString(line);
    const bool engineDiffers = details.engineText && details.engineText != details.sentText;
    list << QVariantMap{
        {QStringLiteral("url"), textOf(item.url)},
        {QStringLiteral("header"),
         shortDateTimeText(item.date) + QStringLiteral(", ") + minuteSecondText(details.duration)},
        {QStringLiteral("sentText"), QString::fromStdString(details.sentText.value_or(""))},
        {QStringLiteral("engineLine"),
         engineDiffers ? QStringLiteral("Engine: ") + QString::fromStdString(*details.engineText)
                       : QString()},
        {QStringLiteral("summary"), detailsSummary(details)},
        {QStringLiteral("alerts"), alerts},
    };
  }
  return list;
}

QString DiagnosticsViewModel::recentEmptyText() const {
  return keepRecent() ? QStringLiteral("Dictate something, then come back.")
                      : QStringLiteral("Turn this on to check a dictation that came out wrong.");
}

bool DiagnosticsViewModel::keepClip() const { return services_ && services_->keepComparisonClip(); }

void DiagnosticsViewModel::setKeepClip(bool keep) {
  if (!services_ || keep == keepClip()) return;
  services_->setKeepComparisonClip(keep);
  emit switchesChanged();
}

QString DiagnosticsViewModel::clipText() const {
  if (!hasClip()) return {};
  return minuteSecondText(*clipDuration_) + QStringLiteral(", ") + shortDateTimeText(*clipDate_);
}

QString DiagnosticsViewModel::clipEmptyText() const {
  return keepClip() ? QStringLiteral("Record something, then come back.")
                    : QStringLiteral("Turn on Keep latest recording, then record something.");
}

std::vector<CatalogueModel> DiagnosticsViewModel::downloadedModels() const {
  std::vector<CatalogueModel> downloaded;
  std::copy_if(models_.models.begin(), models_.models.end(), std::back_inserter(downloaded),
               [](const CatalogueModel& model) { return model.isDownloaded; });
  return downloaded;
}

std::string DiagnosticsViewModel::shownName(const CatalogueModel& model) const {
  return models_.showFriendlyNames ? model.friendlyName : model.displayName;
}

QVariantList DiagnosticsViewModel::rows() const {
  QVariantList list;
  for (const Row& row : rows_) {
    const auto model =
        std::find_if(models_.models.begin(), models_.models.end(),
                     [&](const CatalogueModel& m) { return m.internalName == row.id; });
    // A model that left the catalogue has nothing to show.
    if (model == models_.models.end()) continue;
    QString state = QStringLiteral("waiting");
    QString text = QStringLiteral("Waiting");
    if (runningModel_ == row.id) {
      state = QStringLiteral("running");
      text.clear();
    } else if (row.error) {
      state = QStringLiteral("error");
      text = QString::fromStdString(*row.error);
    } else if (row.text) {
      state = QStringLiteral("text");
      text = row.text->empty() ? QStringLiteral("(no speech)") : QString::fromStdString(*row.text);
    }
    list << QVariantMap{
        {QStringLiteral("id"), QString::fromStdString(row.id)},
        {QStringLiteral("title"), QString::fromStdString(shownName(*model))},
        {QStringLiteral("seconds"),
         row.seconds ? QLocale().toString(*row.seconds, 'f', 1) + QStringLiteral(" s") : QString()},
        {QStringLiteral("state"), state},
        {QStringLiteral("text"), text},
    };
  }
  return list;
}

// -- Actions

void DiagnosticsViewModel::revealFile(const QString& url) {
  if (services_) reveal(pathOf(url));
}

void DiagnosticsViewModel::revealLevelsLog() {
  if (services_) reveal(services_->paths().levelsLog);
}

void DiagnosticsViewModel::reveal(const std::filesystem::path& file) {
  const QPointer<DiagnosticsViewModel> self(this);
  services_->revealFile(file, [self, file] {
    if (!self) return;
    // Without a file manager the user still learns where the file is.
    self->message_ = "No file manager could show it. The file is at " + file.string() + ".";
    emit self->filesChanged();
  });
}

void DiagnosticsViewModel::deleteUnfinished(const QString& url) {
  if (!services_ || working_) return;
  UnfinishedRecordings::deleteRecording(pathOf(url));
  reloadUnfinished();
  emit filesChanged();
}

void DiagnosticsViewModel::useInCompare(const QString& url) {
  if (!services_ || runningModel_) return;
  services_->saveComparisonClip(pathOf(url));
  rows_.clear();
  reloadClip();
  emit comparisonChanged();
  emit filesChanged();
}

void DiagnosticsViewModel::deleteRecent(const QString& url) {
  if (!services_) return;
  deleteRecentDictation(pathOf(url));
  reloadRecent();
  emit filesChanged();
}

void DiagnosticsViewModel::deleteAllRecent() {
  if (!services_) return;
  RecentDictations::deleteAll(services_->paths().recentFolder);
  reloadRecent();
  emit filesChanged();
}

void DiagnosticsViewModel::deleteComparisonClip() {
  if (!services_ || runningModel_) return;
  std::error_code ignored;
  std::filesystem::remove(services_->paths().comparisonClip, ignored);
  rows_.clear();
  reloadClip();
  emit comparisonChanged();
  emit filesChanged();
}

void DiagnosticsViewModel::transcribeToHistory(const QString& url) {
  if (!services_ || working_ || !canTranscribe()) return;
  working_ = pathOf(url);
  message_.reset();
  emit filesChanged();
  historyTask_ = platform::async::DetachedTask<void>::start(
      [this, recording = *working_]() { return transcribeIntoHistory(recording); });
}

QCoro::Task<void> DiagnosticsViewModel::transcribeIntoHistory(std::filesystem::path recording) {
  const QPointer<DiagnosticsViewModel> self(this);
  const std::shared_ptr<DiagnosticsServices> services = services_;
  std::optional<std::string> text;
  std::string failure;
  try {
    text = co_await services->transcribeUnfinishedRecording(recording);
  } catch (const std::exception& error) {
    failure = error.what();
  }
  // The page may have gone meanwhile; the transcription itself went on regardless.
  if (!self) co_return;
  if (text) {
    message_ = text->empty() ? "No speech found in that recording." : "Saved to History.";
    reloadUnfinished();
  } else {
    message_ = failure;
  }
  working_.reset();
  emit filesChanged();
}

void DiagnosticsViewModel::startComparison() {
  if (!services_ || runningModel_) return;
  std::vector<CatalogueModel> models = downloadedModels();
  if (models.empty()) return;
  rows_.clear();
  for (const CatalogueModel& model : models) rows_.push_back(Row{model.internalName, {}, {}, {}});
  emit comparisonChanged();
  runTask_ = platform::async::DetachedTask<void>::start(
      [this, models = std::move(models)](std::stop_token stop) { return compare(models, stop); });
}

void DiagnosticsViewModel::cancelComparison() {
  if (runTask_) runTask_->cancel();
}

QCoro::Task<bool> DiagnosticsViewModel::idle(std::stop_token stop) {
  if (!services_->isBusy()) co_return true;
  platform::async::OneShot<void> woken;
  idleWaiters_.push_back([woken]() mutable { woken.trySet(); });
  std::stop_callback onStop(stop, [woken]() mutable { woken.trySet(); });
  co_await woken.value();
  co_return !stop.stop_requested();
}

QCoro::Task<void> DiagnosticsViewModel::compare(std::vector<CatalogueModel> models,
                                                std::stop_token stop) {
  const QPointer<DiagnosticsViewModel> self(this);
  const std::shared_ptr<DiagnosticsServices> services = services_;
  const std::filesystem::path clip = services->paths().comparisonClip;
  for (std::size_t i = 0; i < models.size(); ++i) {
    if (stop.stop_requested()) break;
    runningModel_ = models[i].internalName;
    emit comparisonChanged();
    for (;;) {
      bool refusedAsBusy = false;
      try {
        const ComparisonResult result =
            co_await services->transcribeForComparison(clip, models[i].transcriptionModel());
        if (!self) break;
        rows_[i].text = result.text;
        rows_[i].seconds = result.seconds;
      } catch (const DictationError& error) {
        if (!self) break;
        // A hot-key dictation took the coordinator between two models: this model waits for
        // it rather than failing.
        refusedAsBusy = error.kind() == DictationErrorKind::busy && !stop.stop_requested();
        if (!refusedAsBusy) rows_[i].error = stop.stop_requested() ? "Stopped" : error.what();
      } catch (const std::exception& error) {
        if (!self) break;
        rows_[i].error = stop.stop_requested() ? "Stopped" : error.what();
      }
      if (!refusedAsBusy) break;
      const bool becameIdle = co_await idle(stop);
      if (!self) break;
      if (!becameIdle) {
        rows_[i].error = "Stopped";
        break;
      }
    }
    if (!self) break;
    emit comparisonChanged();
  }
  if (self) {
    runningModel_.reset();
    emit comparisonChanged();
  }
  co_await services->prewarmSelectedModel();
}

}  // namespace sayl
