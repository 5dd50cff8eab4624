#pragma once

#include <QCoro/QCoroTask>

#include <filesystem>
#include <functional>
#include <memory>
#include <stop_token>
#include <string>

#include "app/transcription/model_manager.h"

namespace platform::async {
class SerialExecutor;
}

namespace sayl {

// The folder of the catalogue's Whisper model `name`, fetched by the Whisper engine's download
// from the model repository into `downloadBase`'s hub layout. A name that is not a plain folder
// name fails with ModelManagerError downloadFailed before the hub is asked; the engine's and the
// hub's errors otherwise. Blocking.
std::filesystem::path fetchWhisperModelFolder(const std::string& name,
                                              const std::filesystem::path& downloadBase,
                                              const std::function<void(double)>& progress,
                                              std::stop_token stop = {});

// The model downloads over the model hub: each speech-engine model through the speech engine's
// repository downloads, retried by the manager's attempts, and the Whisper models through the
// Whisper engine's folder download followed by their tokenizer. The blocking transfers run on a
// thread of their own; progress reaches the manager through its report handlers.
class HubModelTransfers final : public ModelTransfers {
 public:
  HubModelTransfers();
  ~HubModelTransfers() override;

  QCoro::Task<void> downloadCorvaneModel(CatalogueModel model, ModelManager& manager) override;
  QCoro::Task<void> downloadWhisperModel(CatalogueModel model, ModelManager& manager,
                                         std::stop_token stop) override;

 private:
  // One attempt of each engine's download.
  QCoro::Task<void> downloadParakeetTdt(ModelManager& manager, AsrModelVersion version,
                                        std::stop_token stop);
  QCoro::Task<void> downloadNemotronEnglish(ModelManager& manager, std::stop_token stop);
  QCoro::Task<void> downloadNemotronMultilingual(ModelManager& manager, std::stop_token stop);
  QCoro::Task<void> downloadParakeetUnified(ModelManager& manager, std::stop_token stop);
  QCoro::Task<void> downloadCohere(ModelManager& manager, std::stop_token stop);

  std::unique_ptr<platform::async::SerialExecutor> worker_;
};

}  // namespace sayl
