#pragma once

#include <QObject>
#include <QPointer>

#include <QCoro/QCoroTask>

#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <set>
#include <stop_token>
#include <string>
#include <vector>

#include "app/transcription/catalogue_model.h"
#include "app/transcription/model_selection.h"
#include "app/transcription/whisper_variant.h"
#include "platform/async/detached_task.h"
#include "platform/async/lifetime.h"
#include "platform/clock/clock.h"

namespace platform::store {
class UserDefaults;
}
namespace platform::async {
class SerialExecutor;
}

namespace sayl {

class SettingsManager;

// What the manager asks of the recording side before it switches or deletes a model.
class ModelUsage {
 public:
  virtual ~ModelUsage() = default;
  virtual bool isRecording() const = 0;
  virtual QCoro::Task<bool> hasLoadedModel(TranscriptionModel model) = 0;
  virtual QCoro::Task<void> unloadModel() = 0;
};

class ModelManager;

// The speech packages' transfers. Each places the model's files where the downloaded test
// looks, writes the manager's downloadProgress as data arrives, and throws an error fit for the
// user on failure. `stop` is requested when the attempt is given up.
class ModelTransfers {
 public:
  virtual ~ModelTransfers() = default;
  // The whole speech-engine download, attempts included.
  virtual QCoro::Task<void> downloadCorvaneModel(CatalogueModel model, ModelManager& manager) = 0;
  // One attempt of a Whisper model download.
  virtual QCoro::Task<void> downloadWhisperModel(CatalogueModel model, ModelManager& manager,
                                                 std::stop_token stop) = 0;
};

// Where the manager finds things and what it knows of the machine.
struct ModelManagerEnvironment {
  // The application's data folder, where earlier builds kept both engines' models.
  std::filesystem::path applicationSupport;
  // Required: the speech engine's one models folder, decided at start-up. The manager looks for,
  // downloads into and deletes from it, and the engines load from it.
  std::filesystem::path corvaneModelsDirectory;
  // Required: the Whisper engine's one models folder, decided at start-up, used the same way.
  std::filesystem::path larkspurModelsDirectory;
  // The bundled catalogue document.
  std::filesystem::path cataloguePath;
  // None: the standard user defaults.
  platform::store::UserDefaults* defaults = nullptr;
  // The watchdogs' and the retry waits' clock; none: the continuous clock.
  platform::clock::Clock* clock = nullptr;
  // Required before a download starts.
  ModelTransfers* transfers = nullptr;
  std::string hardwareModelIdentifier;
  std::uint64_t physicalMemory = 0;
  // Bytes available for important use on the volume holding a folder; none when unknown.
  std::function<std::optional<std::uint64_t>(const std::filesystem::path&)> availableCapacity;
  // Whether a Parakeet TDT version's files are complete in its folder.
  std::function<bool(const std::filesystem::path&, AsrModelVersion)> parakeetModelsExist;
  // Under the test harness the start-up moves no folders and checks no tokenizers.
  bool isRunningTests = false;
  // The model hub's address, ending with "/"; the engine's registry override does not apply.
  std::string hubBaseURL = "https://huggingface.co/";
  // The Whisper engine's tokenizer load into a model folder. Blocking, run off the main thread;
  // none: from the hub.
  std::function<void(ModelVariant, const std::filesystem::path& modelFolder, std::stop_token)>
      loadTokenizer;
  // The user's documents folder, below which the hub client keeps its shared downloads in
  // "huggingface"; none: the desktop's documents folder.
  std::optional<std::filesystem::path> documentsFolder;
};

// The catalogue, the user's selection, upgrades and the one model download that may run at a
// time. Main thread; every property signal fires only on a real change.
class ModelManager final : public QObject, public ModelSelection {
  Q_OBJECT

 public:
  struct ModelUpgrade {
    CatalogueModel from;
    CatalogueModel to;
    friend bool operator==(const ModelUpgrade&, const ModelUpgrade&) = default;
  };

  static constexpr const char* selectedModelNameKey = "selectedModelName";
  static constexpr const char* showFriendlyNamesKey = "showFriendlyNames";
  static constexpr const char* dismissedUpgradesKey = "dismissedModelUpgradePrompts";
  static constexpr const char* larkspurPathsKey = "larkspurModelPaths";
  static constexpr const char* largeWhisperBuild = "openai_whisper-large-v3-v20240930";
  // Where a Whisper download's bar stands at once, before a file has been listed.
  static constexpr double whisperDownloadStart = 0.1;

  // Starts the start-up sequence (catalogue load and refresh) without waiting for it.
  explicit ModelManager(ModelManagerEnvironment environment, QObject* parent = nullptr);
  ~ModelManager() override;

  // The application is ending: every wait of the manager ends now, while everything it reaches
  // still exists, and every later one ends at once; a fetch under way is stopped.
  void endWaits() { lifetime_.end(); }

  // -- State
  const std::vector<CatalogueModel>& models() const { return models_; }
  const std::optional<std::string>& selectedModelName() const { return selectedModelName_; }
  void setSelectedModelName(std::optional<std::string> name);
  bool showFriendlyNames() const override { return showFriendlyNames_; }
  void setShowFriendlyNames(bool show);
  double downloadProgress() const { return downloadProgress_; }
  void setDownloadProgress(double progress);
  bool isDownloading() const { return isDownloading_; }
  const std::optional<std::string>& downloadingModelName() const { return downloadingModelName_; }
  const std::optional<std::string>& downloadError() const { return downloadError_; }
  bool isInitializing() const { return isInitializing_; }
  bool isDownloadStalled() const { return isDownloadStalled_; }
  // The attempt a download is retrying with, from the wait before it until the retry makes
  // progress of its own; 0 while the first attempt runs, and without a download.
  int downloadRetryAttempt() const { return downloadRetryAttempt_; }
  platform::clock::Instant lastProgressIncrease() const { return lastProgressIncrease_; }
  void setLastProgressIncrease(platform::clock::Instant at);
  const std::set<std::string>& dismissedUpgrades() const { return dismissedUpgrades_; }
  const std::optional<ModelUpgrade>& completedUpgrade() const { return completedUpgrade_; }
  const std::filesystem::path& larkspurModelsDirectory() const { return larkspurModelsDirectory_; }
  const std::filesystem::path& corvaneModelsDirectory() const {
    return environment_.corvaneModelsDirectory;
  }

  std::function<void()> onSelectionChanged;
  void setModelUsage(ModelUsage* usage) { modelUsage_ = usage; }
  void setSettings(SettingsManager* settings);

  // -- Selection and upgrades
  std::optional<CatalogueModel> selectedCatalogueModel() const;
  std::optional<SelectedModel> selectedModel() const override;
  void selectModel(const std::string& name);
  bool isModelDownloaded(const std::string& name) const;
  std::optional<ModelUpgrade> availableUpgrade() const;
  QCoro::Task<void> applyUpgrade(ModelUpgrade upgrade);
  QCoro::Task<void> finishUpgrade(bool deleteOld);
  void dismissUpgrade(const std::string& name);
  QCoro::Task<void> deleteModel(std::string name);
  void clearDownloadError();
  // The name shown for a model under the current friendly-names choice.
  std::string displayName(const CatalogueModel& model) const;

  // -- Catalogue and downloaded states
  QCoro::Task<void> loadCatalogue() override;
  void refreshDownloadStates();
  bool isCorvaneModelDownloaded(const CatalogueModel& model) const;
  bool hasNemotronEnglishFiles() const;
  bool hasNemotronMultilingualFiles() const;
  bool hasParakeetUnifiedFiles() const;
  bool hasCohereFiles() const;
  static bool allFilesExist(const std::vector<std::string>& names,
                            const std::filesystem::path& folder);
  std::optional<std::filesystem::path> whisperModelFolder(
      const std::string& internalName) const override;
  void migrateLegacyParakeetFolders();
  // Moves what earlier builds downloaded into "Corvane/Models" and "Larkspur/Models" below the
  // application's data folder into the engines' own models folders. An entry whose name is taken
  // there stays where it is; nothing is deleted.
  void migrateEarlierModelsFolders();
  // Waits for the start-up sequence.
  QCoro::Task<void> initialized();

  // -- Downloads
  static constexpr int maximumDownloadAttempts = 4;
  QCoro::Task<void> startModelDownload(std::string name);
  // Runs `operation` in up to four attempts, 2, 4 and 8 s apart; an attempt whose progress has
  // not grown for 45 s is cancelled, and fails as a stall of the hub it was talking to. Throws
  // the last attempt's error.
  QCoro::Task<void> runDownloadAttempts(
      std::function<QCoro::Task<void>(std::stop_token)> operation);
  // A shortfall text when the model's download would not fit on its volume.
  std::optional<std::string> diskSpaceShortfall(const CatalogueModel& model) const;
  static std::optional<std::uint64_t> storageSizeInBytes(const std::string& text);
  // The last step of the Cohere download: the vocabulary at the repository root, outside the
  // "q8" sub-folder that the repository download covers, then the backup exclusion of
  // "cohere-transcribe". Ends with the progress at 1. `stop` (the attempt's) and the manager's
  // destruction end the fetch.
  QCoro::Task<void> installCohereVocabulary(std::stop_token stop = {});
  // Keeps a downloaded model's folder out of backups, which has no counterpart on the desktop:
  // says so in a debug line and leaves the folder as it is.
  static void excludeFromBackup(const std::filesystem::path& folder);
  // Progress handlers handed to the speech engine; any thread. Each report reaches the main
  // thread on its own and only ever raises downloadProgress; a report after the manager is
  // gone is dropped. Scaled reports show the first bytes, then move by more than 0.002 or to 1.
  void reportScaledProgress(double fraction, double factor);
  // The Whisper download's handler: from its start at 0.1 to 0.9 as the files' bytes arrive.
  void reportWhisperProgress(double fraction);

  // -- Whisper models
  // Puts the size's tokenizer into the model folder, in up to three attempts 1 and 2 s apart;
  // throws ModelManagerError downloadFailed with the tokenizer message after the third.
  QCoro::Task<void> downloadTokenizer(ModelVariant variant, std::filesystem::path folder);
  // The start-up repair: downloads the missing tokenizers of recorded Whisper models in the
  // background (after copying any the hub client already keeps); never throws.
  QCoro::Task<void> ensureWhisperTokenizers();
  // Remembers where a Whisper model was downloaded: relative to the Whisper models folder, or by
  // its last path component for a folder elsewhere.
  void recordWhisperModelPath(const std::filesystem::path& folder, const std::string& name);
  void forgetWhisperModelPath(const std::string& name);
  // The name to show for a name a history entry stored: the catalogue model's friendly or
  // display name, matched by internal name first, else by display name; else the name itself.
  std::string displayName(const std::string& storedName) const;

 signals:
  void modelsChanged();
  void selectedModelNameChanged();
  void showFriendlyNamesChanged();
  void downloadProgressChanged();
  void isDownloadingChanged();
  void downloadingModelNameChanged();
  void downloadErrorChanged();
  void isInitializingChanged();
  void isDownloadStalledChanged();
  void downloadRetryAttemptChanged();
  void lastProgressIncreaseChanged();
  void dismissedUpgradesChanged();
  void completedUpgradeChanged();

 private:
  QCoro::Task<void> initialize();
  void loadCatalogueResource();
  bool isDownloadedOnDisk(const CatalogueModel& model) const;
  CatalogueModel* findModel(const std::string& name);
  const CatalogueModel* findModel(const std::string& name) const;
  void setModelDownloaded(const std::string& name, bool downloaded);
  void setModels(std::vector<CatalogueModel> models);
  void setIsDownloading(bool value);
  void setDownloadingModelName(std::optional<std::string> name);
  void setDownloadError(std::optional<std::string> text);
  void setIsInitializing(bool value);
  void setIsDownloadStalled(bool value);
  void setDownloadRetryAttempt(int attempt);
  void setCompletedUpgrade(std::optional<ModelUpgrade> upgrade);
  [[noreturn]] void refuseDownload(const std::string& message);
  void finishDownload();
  void startStallWatchdog();
  void stopStallWatchdog();
  QCoro::Task<void> watchStall(std::stop_token stop);
  // Cancels `attempt` once its progress stands still too long, and says so in `stalled`.
  QCoro::Task<void> watchDownloadAttempt(platform::async::DetachedTask<void> attempt,
                                         std::shared_ptr<bool> stalled, std::stop_token stop);

  ModelManagerEnvironment environment_;
  platform::store::UserDefaults& defaults_;
  platform::clock::Clock& clock_;
  std::vector<CatalogueModel> models_;
  std::optional<std::string> selectedModelName_;
  bool showFriendlyNames_ = true;
  double downloadProgress_ = 0;
  bool isDownloading_ = false;
  std::optional<std::string> downloadingModelName_;
  std::optional<std::string> downloadError_;
  bool isInitializing_ = true;
  bool isDownloadStalled_ = false;
  int downloadRetryAttempt_ = 0;
  platform::clock::Instant lastProgressIncrease_;
  std::optional<platform::async::DetachedTask<void>> stallWatchdog_;
  std::set<std::string> dismissedUpgrades_;
  std::optional<ModelUpgrade> completedUpgrade_;
  ModelUsage* modelUsage_ = nullptr;
  QPointer<SettingsManager> settings_;
  std::filesystem::path larkspurModelsDirectory_;
  std::optional<platform::async::DetachedTask<void>> startup_;
  // The start-up's background tokenizer downloads.
  std::optional<platform::async::DetachedTask<void>> tokenizerRepair_;
  // Runs the blocking hub fetches away from the main thread; the lifetime's end stops them, so
  // that its shutdown does not wait for the hub.
  std::unique_ptr<platform::async::SerialExecutor> fetcher_;
  platform::async::Lifetime lifetime_;
};

}  // namespace sayl
