#include "app/transcription/cohere_vocabulary.h"
#include "app/transcription/model_manager.h"
#include "engine/models/authorized_fetch.h"
#include "platform/async/serial_executor.h"

namespace sayl {

QCoro::Task<void> ModelManager::installCohereVocabulary() {
  const std::filesystem::path folder = corvaneEngineDirectory(
      corvaneModelsDirectory(), CorvaneEngine::of(CorvaneEngine::Kind::cohere));
  if (!fetcher_) fetcher_ = std::make_unique<platform::async::SerialExecutor>("ModelFetch");
  auto fetchFile = environment_.fetchFile;
  if (!fetchFile) {
    fetchFile = [](const std::string& url, const std::string& label) {
      return corvane::DownloadUtils::fetchFile(url, label, 4, 1.0);
    };
  }
  // The blocking fetch and the write run on the fetch thread; the manager is touched only here.
  QCoro::Task<void> install =
      fetcher_->run([folder, base = environment_.hubBaseURL, fetchFile = std::move(fetchFile)] {
        sayl::installCohereVocabulary(folder, base, [&](const std::string& url) {
          return fetchFile(url, std::string(cohereVocabularyLabel));
        });
      });
  co_await std::move(install);
  setDownloadProgress(1.0);
}

}  // namespace sayl
