#include "app/transcription/engine_transcription_service.h"

#include <string>
#include <utility>

#include "app/common/transcription_language_hint.h"
#include "app/transcription/catalogue_model.h"
#include "app/transcription/engine_transcription_service_internal.h"
#include "app/transcription/live_voice_gating.h"
#include "app/transcription/speech_gate.h"
#include "platform/log/app_subsystem.h"
#include "platform/log/logger.h"
#include "platform/store/user_defaults.h"
#include "platform/text/characters.h"

namespace sayl {

const platform::log::Logger& transcriptionServiceLog() {
  static const platform::log::Logger logger(std::string(platform::log::kAppSubsystem),
                                            "TranscriptionService");
  return logger;
}

std::optional<CorvaneEngine> corvaneEngineOf(const TranscriptionModel& model) {
  CatalogueModel entry;
  entry.internalName = model.internalName;
  entry.provider = model.provider;
  return entry.corvaneEngine();
}

namespace {

CohereMelConfig cohereMelConfig() {
  CohereMelConfig config;
  config.sampleRate = 16000;
  config.winLength = 400;
  config.hopLength = 160;
  config.nMels = 128;
  config.fMin = 0.0f;
  config.fMax = 8000.0f;
  config.preemph = 0.97f;
  config.magPower = 2.0f;
  config.logZeroGuard = 5.960464477539063e-08f;
  config.cmvnEpsilon = 1e-5f;
  return config;
}

}  // namespace

EngineTranscriptionService::EngineTranscriptionService(Environment environment)
    : environment_(std::move(environment)),
      languageHint_(environment_.languageHint ? *environment_.languageHint
                                              : TranscriptionLanguageHint::shared()),
      defaults_(environment_.defaults ? *environment_.defaults
                                      : platform::store::UserDefaults::standard()),
      coherePipeline_(environment_.engines.makeCoherePipeline(cohereMelConfig())),
      speechGate_(std::make_unique<SpeechGate>(environment_.speechDetector,
                                               environment_.recordingSpeechScores)),
      gating_(std::make_unique<LiveVoiceGating>(
          LiveVoiceGating::Session{.isActive = [this] { return liveSessionActive_; },
                                   .id = [this] { return liveSessionID_; }})),
      livePartialProbe_(std::make_shared<LivePartialProbe>()),
      batchEngineExecutor_(
          std::make_unique<platform::async::SerialExecutor>("app.sayl.Sayl.batch-engine")),
      executor_(std::make_unique<platform::async::SerialExecutor>("app.sayl.Sayl.transcription")) {
  if (!environment_.localeLanguage) {
    environment_.localeLanguage = [] { return platform::text::currentLocaleLanguageCode(); };
  }
}

EngineTranscriptionService::~EngineTranscriptionService() {
  // The actor goes first: once its thread has ended, no operation resumes on the fields below.
  executor_.reset();
  batchEngineExecutor_.reset();
}

bool EngineTranscriptionService::hasLoadedModel(const TranscriptionModel& model) const {
  const std::lock_guard guard(loadedLock_);
  return isModelLoaded_ && currentModel_ && currentModel_->internalName == model.internalName &&
         currentModel_->provider == model.provider;
}

void EngineTranscriptionService::setLoadedModel(std::optional<TranscriptionModel> model,
                                                bool loaded) {
  const std::lock_guard guard(loadedLock_);
  currentModel_ = std::move(model);
  isModelLoaded_ = loaded;
}

QCoro::Task<void> EngineTranscriptionService::loadModel(
    TranscriptionModel model, std::optional<std::filesystem::path> whisperFolder) {
  return onActor<void>([this, model = std::move(model), folder = std::move(whisperFolder)] {
    return loadModelOnActor(model, folder);
  });
}

QCoro::Task<void> EngineTranscriptionService::unloadModel() {
  return onActor<void>([this] { return unloadModelOnActor(); });
}

QCoro::Task<TranscriptionResult> EngineTranscriptionService::transcribeFile(
    std::filesystem::path recording, std::stop_token cancelled) {
  return onActor<TranscriptionResult>(
      [this, recording = std::move(recording), cancelled = std::move(cancelled)] {
        return transcribeFileOnActor(recording, cancelled);
      });
}

QCoro::Task<void> EngineTranscriptionService::loadSpeechDetector() {
  return onActor<void>([this]() -> QCoro::Task<void> {
    try {
      auto load = speechGate_->loadSpeechDetector();
      co_await std::move(load);
    } catch (const std::exception& error) {
      transcriptionServiceLog().error("Speech detector failed to load: %{public}s", error.what());
    }
  });
}

// A recording scored while it was recorded needs only its last steps, taken straight from the
// scoring thread: no turn on the service's own thread there and back, which on a busy machine
// cost the dictation a wait for a processor at every hop.
QCoro::Task<std::optional<SpeechDetection>> EngineTranscriptionService::detectSpeech(
    std::filesystem::path recording, std::optional<SecondsRange> strictWindow) {
  {
    auto scored = speechGate_->detectionScoredWhileRecording(recording, strictWindow);
    if (auto detection = co_await lifetime_.await(std::move(scored))) co_return detection;
  }
  auto onItsThread = onActor<std::optional<SpeechDetection>>(
      [this, recording = std::move(recording), strictWindow] {
        return speechGate_->detectSpeech(recording, strictWindow);
      });
  co_return co_await lifetime_.await(std::move(onItsThread));
}

QCoro::Task<LiveSessionHandle> EngineTranscriptionService::openLiveSession(
    std::optional<SecondsRange> strictWindow, std::stop_token cancelled) {
  return onActor<LiveSessionHandle>([this, strictWindow, cancelled = std::move(cancelled)] {
    return openLiveSessionOnActor(strictWindow, cancelled);
  });
}

QCoro::Task<void> EngineTranscriptionService::feedLiveAudio(LivePCMChunk chunk) {
  return onActor<void>([this, chunk = std::move(chunk)] { return feedLiveAudioOnActor(chunk); });
}

QCoro::Task<TranscriptionResult> EngineTranscriptionService::closeLiveSession(bool flushPending) {
  return onActor<TranscriptionResult>(
      [this, flushPending] { return closeLiveSessionOnActor(flushPending); });
}

QCoro::Task<void> EngineTranscriptionService::cancelLiveSession() {
  return onActor<void>([this] { return cancelLiveSessionOnActor(); });
}

QCoro::Task<bool> EngineTranscriptionService::liveSessionActive() {
  return executor_->run([this] { return liveSessionActive_; });
}

QCoro::Task<bool> EngineTranscriptionService::liveVadEnabled() {
  return executor_->run([this] { return gating_->liveVadEnabled(); });
}

QCoro::Task<bool> EngineTranscriptionService::liveSpeechDetected() {
  return executor_->run([this] { return gating_->liveSpeechDetected(); });
}

QCoro::Task<int> EngineTranscriptionService::liveSessionID() {
  return executor_->run([this] { return liveSessionID_; });
}

QCoro::Task<std::vector<LiveGap>> EngineTranscriptionService::lastLiveGaps() {
  return executor_->run([this] { return lastLiveGaps_; });
}

QCoro::Task<EngineTranscriptionService::LoadedState> EngineTranscriptionService::loadedState() {
  return executor_->run([this] {
    LoadedState state;
    {
      const std::lock_guard guard(loadedLock_);
      state.currentModel = currentModel_;
      state.isModelLoaded = isModelLoaded_;
    }
    state.hasWhisper = larkspur_ != nullptr;
    state.hasParakeet = asrManager_ != nullptr && asrModels_ != nullptr;
    state.hasCohereModels = cohereModels_ != nullptr;
    if (liveEngine_) state.liveEngine = liveEngine_->kind();
    state.liveEngineLoading = liveEngineLoadTask_.has_value();
    state.modelLoading = modelLoadTask_.has_value();
    state.batchRunning = batchTask_.has_value();
    state.loadGeneration = loadGeneration_;
    state.batchGeneration = batchGeneration_;
    return state;
  });
}

std::shared_ptr<EngineTranscriptionService::SessionRecognizer>
EngineTranscriptionService::sessionRecognizer() const {
  return std::make_shared<SessionRecognizer>(liveEngine_, livePartialProbe_);
}

QCoro::Task<void> EngineTranscriptionService::waitForBatch() {
  while (batchTask_) {
    const auto running = *batchTask_;
    try {
      auto result = running.value();
      co_await std::move(result);
    } catch (...) {
      // Whoever started that batch hears of its failure.
    }
    // The batch clears the field itself; a waiter that resumes after a newer batch began waits
    // for that one too.
    if (batchTask_ && batchTask_->isFinished()) batchTask_.reset();
  }
}

}  // namespace sayl
