#pragma once

#include <memory>

#include "app/ui/settings/diagnostics/diagnostics_services.h"

class QObject;

namespace sayl {

class DictationCoordinator;
class ModelManager;

// The Diagnostics page's services in the running application: the coordinator's folders,
// work and workspace, the model manager's catalogue, the standard user defaults.
class StandardDiagnosticsServices final : public DiagnosticsServices {
 public:
  StandardDiagnosticsServices(DictationCoordinator& coordinator, ModelManager& modelManager);
  ~StandardDiagnosticsServices() override;

  DiagnosticsPaths paths() const override;
  DiagnosticsModels models() const override;
  bool isBusy() const override;
  void observe(std::function<void()> modelsChanged, std::function<void()> busyChanged) override;
  QCoro::Task<std::string> transcribeUnfinishedRecording(std::filesystem::path recording) override;
  QCoro::Task<ComparisonResult> transcribeForComparison(std::filesystem::path recording,
                                                        TranscriptionModel model) override;
  QCoro::Task<void> prewarmSelectedModel() override;
  void revealFile(const std::filesystem::path& file, std::function<void()> failed) override;
  void saveComparisonClip(const std::filesystem::path& recording) override;
  bool keepComparisonClip() const override;
  void setKeepComparisonClip(bool keep) override;
  bool keepRecentDictations() const override;
  void setKeepRecentDictations(bool keep) override;

 private:
  DictationCoordinator& coordinator_;
  ModelManager& modelManager_;
  // Owns the signal connections, which end with it.
  std::unique_ptr<QObject> connections_;
};

}  // namespace sayl
