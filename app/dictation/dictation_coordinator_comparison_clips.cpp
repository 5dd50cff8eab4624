#include <exception>
#include <string>
#include <system_error>

#include "app/dictation/coordinator_busy_check.h"
#include "app/dictation/dictation_coordinator.h"
#include "app/dictation/dictation_model_source.h"
#include "app/dictation/processing_limit.h"
#include "app/recording/recording_controller.h"
#include "app/recording/unfinished_recordings.h"
#include "app/transcription/transcription_service.h"
#include "platform/files/private_files.h"
#include "platform/text/characters.h"
#include "platform/uuid/uuid.h"

namespace sayl {
namespace {

// Transcribes a private copy of the clip, so that the clip itself may be replaced by the next
// dictation meanwhile; the copy is removed on every path. The service goes with the coordinator,
// whose `lifetime` ends the waits on it.
QCoro::Task<ComparisonResult> runComparison(const platform::async::Lifetime& lifetime,
                                            std::filesystem::path recording,
                                            TranscriptionService& service, TranscriptionModel model,
                                            std::optional<std::filesystem::path> modelFolder,
                                            std::filesystem::path temporaryFolder,
                                            platform::clock::Clock& clock) {
  const auto copy =
      temporaryFolder / ("sayl-compare-" + platform::Uuid::random().uuidString() + ".wav");
  std::filesystem::copy_file(recording, copy, std::filesystem::copy_options::overwrite_existing);
  platform::files::makeFilePrivate(copy);

  ComparisonResult comparison;
  std::exception_ptr failure;
  try {
    co_await lifetime.await(service.loadModel(model, modelFolder));
    const auto started = clock.now();
    const TranscriptionResult result = co_await lifetime.await(service.transcribeFile(copy, {}));
    comparison.seconds = platform::clock::toSeconds(clock.now() - started);
    comparison.text = std::string(platform::text::trimmingWhitespace(result.text));
  } catch (...) {
    failure = std::current_exception();
  }
  std::error_code ignored;
  std::filesystem::remove(copy, ignored);
  if (failure) std::rethrow_exception(failure);
  co_return comparison;
}

}  // namespace

QCoro::Task<ComparisonResult> DictationCoordinator::transcribeForComparison(
    std::filesystem::path recording, TranscriptionModel model) {
  TranscriptionService& service = recordingController_.transcriptionService();
  std::optional<std::filesystem::path> modelFolder;
  if (model.provider == TranscriptionProvider::larkspur) {
    modelFolder = modelManager_.whisperModelFolder(model.internalName);
  }
  const double seconds = UnfinishedRecordings::audioDuration(recording).value_or(0);
  const auto limit = processingLimit(timeouts_.processing, seconds) + timeouts_.modelLoad;
  CoordinatorBusyCheck busyCheck(*this);
  auto& clock = platform_.continuousClock;
  const std::filesystem::path temporaryFolder = platform_.temporaryFolder;
  const auto operation = [&lifetime = lifetime_, recording, &service, model, modelFolder,
                          temporaryFolder, &clock]() {
    return runComparison(lifetime, recording, service, model, modelFolder, temporaryFolder, clock);
  };
  auto claimed =
      performClaimedWork(work_, busyCheck, platform_.suspendingClock, WorkLedger::Work::comparison,
                         limit, operation, lifetime_.token());
  ComparisonResult comparison = co_await std::move(claimed);
  co_return comparison;
}

}  // namespace sayl
