#pragma once

#include <QCoro/QCoroTask>

#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "app/dictation/comparison_result.h"
#include "app/transcription/catalogue_model.h"

namespace sayl {

// Where the files the Diagnostics page lists live.
struct DiagnosticsPaths {
  std::filesystem::path unfinishedFolder;
  // The last rejected recording, listed among the unfinished ones when long enough.
  std::filesystem::path lastRejectedRecording;
  std::filesystem::path recentFolder;
  std::filesystem::path comparisonClip;
  std::filesystem::path levelsLog;
};

// The catalogue as the page shows it.
struct DiagnosticsModels {
  std::vector<CatalogueModel> models;
  std::optional<std::string> selectedModelName;
  bool showFriendlyNames = true;

  friend bool operator==(const DiagnosticsModels&, const DiagnosticsModels&) = default;
};

// The services of the Diagnostics page, as its view model uses them: the application's services
// in the running app, a double in tests. The files themselves are read and removed directly.
// Main thread.
class DiagnosticsServices {
 public:
  virtual ~DiagnosticsServices() = default;

  virtual DiagnosticsPaths paths() const = 0;
  virtual DiagnosticsModels models() const = 0;
  // The coordinator would refuse new work now.
  virtual bool isBusy() const = 0;
  // `modelsChanged` runs when models() may have changed, `busyChanged` when isBusy() may have.
  virtual void observe(std::function<void()> modelsChanged, std::function<void()> busyChanged) = 0;

  // Both throw the coordinator's busy error while it is busy, and the transcription's errors.
  virtual QCoro::Task<std::string> transcribeUnfinishedRecording(
      std::filesystem::path recording) = 0;
  virtual QCoro::Task<ComparisonResult> transcribeForComparison(std::filesystem::path recording,
                                                                TranscriptionModel model) = 0;
  // Loads the user's selected model again; never throws.
  virtual QCoro::Task<void> prewarmSelectedModel() = 0;
  // `failed` runs when nothing on the desktop could show the file.
  virtual void revealFile(const std::filesystem::path& file, std::function<void()> failed) = 0;
  // Copies a recording over the comparison clip.
  virtual void saveComparisonClip(const std::filesystem::path& recording) = 0;

  // The page's two switches, stored in the user defaults.
  virtual bool keepComparisonClip() const = 0;
  virtual void setKeepComparisonClip(bool keep) = 0;
  virtual bool keepRecentDictations() const = 0;
  virtual void setKeepRecentDictations(bool keep) = 0;
};

}  // namespace sayl
