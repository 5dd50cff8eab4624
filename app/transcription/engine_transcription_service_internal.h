#pragma once

#include <exception>
#include <memory>
#include <type_traits>
#include <utility>

#include "app/transcription/engine_transcription_service.h"
#include "app/transcription/live_partial_probe.h"
#include "app/transcription/live_recognizer.h"
#include "platform/async/run_on_executor.h"
#include "platform/async/serial_executor.h"

namespace platform::log {
class Logger;
}

namespace sayl {

// The service's "TranscriptionService" logger.
const platform::log::Logger& transcriptionServiceLog();

// The engine that runs a `corvane` model; none for other providers.
std::optional<CorvaneEngine> corvaneEngineOf(const TranscriptionModel& model);

// The open session's recognizer as the live gating feeds it: the loaded engine with the
// session's partial-text probe.
class EngineTranscriptionService::SessionRecognizer final : public LiveRecognizer {
 public:
  SessionRecognizer(std::shared_ptr<LiveEngine> engine, std::shared_ptr<LivePartialProbe> probe)
      : engine_(std::move(engine)), probe_(std::move(probe)) {}

  QCoro::Task<void> append(std::shared_ptr<const platform::audio::PcmBuffer> buffer) override {
    return engine_->append(std::move(buffer));
  }
  QCoro::Task<void> reset() override { return engine_->reset(); }
  std::uint64_t partialCount() const override { return probe_->count(); }
  void commitSession() override { probe_->commitSession(); }
  bool restartsInPauses() const override { return engine_->kind() == LiveEngine::Kind::unified; }

 private:
  std::shared_ptr<LiveEngine> engine_;
  std::shared_ptr<LivePartialProbe> probe_;
};

// The body starts on the actor's thread as a task of its own and runs there to its end,
// whoever awaits it; the caller resumes on its own thread.
template <typename T, typename Body>
QCoro::Task<T> EngineTranscriptionService::onActor(Body body) {
  return platform::async::runOnExecutor<T>(*executor_, std::move(body));
}

template <typename F>
auto EngineTranscriptionService::onBatchEngine(F work) {
  return batchEngineExecutor_->run(std::move(work));
}

}  // namespace sayl
