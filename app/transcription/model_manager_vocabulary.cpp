#include "app/transcription/cohere_vocabulary.h"
#include "app/transcription/model_manager.h"
#include "app/transcription/model_manager_log.h"
#include "platform/async/serial_executor.h"
#include "platform/log/logger.h"

namespace sayl {

void ModelManager::excludeFromBackup(const std::filesystem::path& folder) {
  modelManagerLog().debug("No backup exclusion on this desktop; %{public}s left as it is",
                          folder.string());
}

QCoro::Task<void> ModelManager::installCohereVocabulary(std::stop_token stop) {
  const std::filesystem::path folder = corvaneEngineDirectory(
      corvaneModelsDirectory(), CorvaneEngine::of(CorvaneEngine::Kind::cohere));
  if (!fetcher_) fetcher_ = std::make_unique<platform::async::SerialExecutor>("ModelFetch");
  // The blocking fetch and the write run on the fetch thread; the manager is touched only here.
  // The attempt's watchdog and the manager's end both stop it, so neither waits for the hub.
  QCoro::Task<void> install =
      fetcher_->run([folder, base = environment_.hubBaseURL, attempt = std::move(stop),
                     managerGone = lifetime_.token(), clock = environment_.clock] {
        std::stop_source either;
        const std::stop_callback onAttempt(attempt, [&either] { either.request_stop(); });
        const std::stop_callback onManager(managerGone, [&either] { either.request_stop(); });
        sayl::installCohereVocabulary(folder, base,
                                      corvane::TransferContext{either.get_token(), clock});
      });
  co_await lifetime_.await(std::move(install));
  excludeFromBackup(folder.parent_path());
  setDownloadProgress(1.0);
}

}  // namespace sayl
