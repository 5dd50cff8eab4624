#pragma once

#include <QObject>
#include <QPointer>
#include <QVariantList>

#include <filesystem>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "app/recording/recent_dictations.h"
#include "app/recording/unfinished_recordings.h"
#include "app/ui/settings/diagnostics/diagnostics_services.h"
#include "platform/async/detached_task.h"

namespace sayl {

// The Diagnostics page: the unfinished recordings with the last rejected one, the recent
// dictations kept for checking, the comparison of every downloaded model on one clip, and the
// level log. Owns no data: it reads the files again when it appears and whenever the coordinator
// becomes idle. Main thread only.
//
// QML makes it with no arguments and hands it the window's `dictationCoordinator` and
// `modelManager`.
class DiagnosticsViewModel : public QObject {
  Q_OBJECT
  Q_PROPERTY(QObject* coordinator READ coordinator WRITE setCoordinator NOTIFY servicesChanged)
  Q_PROPERTY(QObject* modelManager READ modelManager WRITE setModelManager NOTIFY servicesChanged)
  // One map per unfinished recording: "url", "date", "duration", "note", "noteHelp", "working".
  Q_PROPERTY(QVariantList unfinished READ unfinished NOTIFY filesChanged)
  Q_PROPERTY(bool isWorking READ isWorking NOTIFY filesChanged)
  Q_PROPERTY(bool canTranscribe READ canTranscribe NOTIFY modelsChanged)
  Q_PROPERTY(QString message READ message NOTIFY filesChanged)
  Q_PROPERTY(bool keepRecent READ keepRecent WRITE setKeepRecent NOTIFY switchesChanged)
  // One map per kept dictation: "url", "header", "sentText", "engineLine", "summary", "alerts".
  Q_PROPERTY(QVariantList recent READ recent NOTIFY filesChanged)
  Q_PROPERTY(QString recentEmptyText READ recentEmptyText NOTIFY switchesChanged)
  Q_PROPERTY(bool keepClip READ keepClip WRITE setKeepClip NOTIFY switchesChanged)
  Q_PROPERTY(bool hasClip READ hasClip NOTIFY filesChanged)
  Q_PROPERTY(QString clipText READ clipText NOTIFY filesChanged)
  Q_PROPERTY(QString clipEmptyText READ clipEmptyText NOTIFY switchesChanged)
  Q_PROPERTY(bool canCompare READ canCompare NOTIFY modelsChanged)
  Q_PROPERTY(bool isComparing READ isComparing NOTIFY comparisonChanged)
  // One map per comparison row shown: "title", "seconds", "state" ("running", "error", "text",
  // "waiting") and "text".
  Q_PROPERTY(QVariantList rows READ rows NOTIFY comparisonChanged)
  Q_PROPERTY(bool levelsLogExists READ levelsLogExists NOTIFY filesChanged)

 public:
  // One comparison result; waiting while none of text, seconds and error is set.
  struct Row {
    std::string id;
    std::optional<std::string> text;
    std::optional<double> seconds;
    std::optional<std::string> error;
  };
  struct ItemInfo {
    std::optional<double> duration;
    std::optional<std::string> note;
  };

  explicit DiagnosticsViewModel(QObject* parent = nullptr);
  ~DiagnosticsViewModel() override;

  // Binds the model to its services (tests; QML goes through the window's services).
  void setServices(std::shared_ptr<DiagnosticsServices> services);

  QObject* coordinator() const { return coordinator_; }
  void setCoordinator(QObject* coordinator);
  QObject* modelManager() const { return modelManager_; }
  void setModelManager(QObject* modelManager);

  QVariantList unfinished() const;
  bool isWorking() const { return working_.has_value(); }
  bool canTranscribe() const;
  QString message() const { return QString::fromStdString(message_.value_or("")); }
  bool keepRecent() const;
  void setKeepRecent(bool keep);
  QVariantList recent() const;
  QString recentEmptyText() const;
  bool keepClip() const;
  void setKeepClip(bool keep);
  bool hasClip() const { return clipDuration_.has_value() && clipDate_.has_value(); }
  QString clipText() const;
  QString clipEmptyText() const;
  bool canCompare() const { return !downloadedModels().empty(); }
  bool isComparing() const { return runningModel_.has_value(); }
  QVariantList rows() const;
  bool levelsLogExists() const { return levelsLogExists_; }

  Q_INVOKABLE void appear();
  // Leaving the page stops a comparison, as "Stop" does.
  Q_INVOKABLE void disappear() { cancelComparison(); }
  Q_INVOKABLE void transcribeToHistory(const QString& url);
  Q_INVOKABLE void revealFile(const QString& url);
  Q_INVOKABLE void deleteUnfinished(const QString& url);
  Q_INVOKABLE void useInCompare(const QString& url);
  Q_INVOKABLE void deleteRecent(const QString& url);
  Q_INVOKABLE void deleteAllRecent();
  Q_INVOKABLE void startComparison();
  Q_INVOKABLE void cancelComparison();
  Q_INVOKABLE void deleteComparisonClip();
  Q_INVOKABLE void revealLevelsLog();

  const std::vector<UnfinishedRecordings::Item>& items() const { return items_; }
  const std::map<std::filesystem::path, ItemInfo>& itemInfo() const { return itemInfo_; }
  const std::vector<RecentDictations::Item>& recentItems() const { return recent_; }
  const std::vector<Row>& comparisonRows() const { return rows_; }
  const std::optional<std::string>& runningModel() const { return runningModel_; }
  // The page's two tasks, for tests to await.
  const std::optional<platform::async::DetachedTask<void>>& runTask() const { return runTask_; }
  const std::optional<platform::async::DetachedTask<void>>& historyTask() const {
    return historyTask_;
  }

 signals:
  void servicesChanged();
  void filesChanged();
  void modelsChanged();
  void switchesChanged();
  void comparisonChanged();

 private:
  // Shows `file` in the file manager, or says where it is when nothing can.
  void reveal(const std::filesystem::path& file);
  void bindServices();
  void reloadAll();
  void reloadUnfinished();
  void reloadRecent();
  void reloadClip();
  void busyChanged();
  std::vector<CatalogueModel> downloadedModels() const;
  std::string shownName(const CatalogueModel& model) const;
  QCoro::Task<void> compare(std::vector<CatalogueModel> models, std::stop_token stop);
  QCoro::Task<void> transcribeIntoHistory(std::filesystem::path recording);
  // Waits until the coordinator is idle, or the stop is asked for; true when idle.
  QCoro::Task<bool> idle(std::stop_token stop);

  QPointer<QObject> coordinator_;
  QPointer<QObject> modelManager_;
  std::shared_ptr<DiagnosticsServices> services_;
  DiagnosticsModels models_;
  bool wasBusy_ = false;

  std::vector<RecentDictations::Item> recent_;
  std::vector<UnfinishedRecordings::Item> items_;
  std::map<std::filesystem::path, ItemInfo> itemInfo_;
  bool levelsLogExists_ = false;
  std::optional<std::filesystem::path> working_;
  std::optional<std::string> message_;
  std::optional<double> clipDuration_;
  std::optional<std::filesystem::file_time_type> clipDate_;
  std::vector<Row> rows_;
  std::optional<std::string> runningModel_;
  std::optional<platform::async::DetachedTask<void>> runTask_;
  std::optional<platform::async::DetachedTask<void>> historyTask_;
  // Wakes a comparison waiting for the coordinator to become idle.
  std::vector<std::function<void()>> idleWaiters_;
};

}  // namespace sayl
