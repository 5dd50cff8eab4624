#pragma once

#include <QCoro/QCoroTask>

#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <stop_token>
#include <string>
#include <vector>

#include "app/audio/async_stream.h"
#include "app/transcription/corvane_engine.h"
#include "app/transcription/engines/progress_handler.h"
#include "app/transcription/engines/speech_engines.h"
#include "app/transcription/live_engine.h"
#include "app/transcription/speech_detector.h"
#include "app/transcription/transcription_service.h"
#include "platform/async/detached_task.h"
#include "platform/async/lifetime.h"

namespace platform::async {
class SerialExecutor;
}
namespace platform::store {
class UserDefaults;
}

namespace sayl {

class LivePartialProbe;
class LiveVoiceGating;
class RecordingSpeechScores;
class SpeechGate;
class TranscriptionLanguageHint;

// The transcription service over the speech packages: exactly one model loaded at a time (one
// batch engine or one live engine; every load first unloads everything), the speech gate,
// recordings transcribed one batch at a time, and the live sessions.
//
// An actor: every operation hops onto the service's own thread and resumes its caller on the
// caller's thread. Engine calls block, so they run on the engines' own threads; while one is
// awaited, other operations of the service run.
class EngineTranscriptionService final : public TranscriptionService {
 public:
  struct Environment {
    SpeechEngines engines;
    SpeechDetectorFactory speechDetector;
    // Where the recorder has recordings scored while they are recorded. None: the speech gate
    // scores each recording's file.
    std::shared_ptr<RecordingSpeechScores> recordingSpeechScores;
    // "maxModelLanguage". None: the standard user defaults.
    platform::store::UserDefaults* defaults = nullptr;
    // Where text cleanup learns the transcripts' language. None: the shared hint.
    TranscriptionLanguageHint* languageHint = nullptr;
    // The user's locale language, for Cohere's default language. None: the system's.
    std::function<std::string()> localeLanguage;
    // The speech engine's models folder, the one the model manager downloads into.
    std::filesystem::path corvaneModelsDirectory;
    std::uint64_t physicalMemory = 0;
  };

  // What is loaded, for diagnostics and tests.
  struct LoadedState {
    std::optional<TranscriptionModel> currentModel;
    bool isModelLoaded = false;
    bool hasWhisper = false;
    bool hasParakeet = false;
    bool hasCohereModels = false;
    std::optional<LiveEngine::Kind> liveEngine;
    bool liveEngineLoading = false;
    bool modelLoading = false;
    bool batchRunning = false;
    std::uint64_t loadGeneration = 0;
    std::uint64_t batchGeneration = 0;
  };

  static constexpr std::uint64_t cohereMinimumMemory = 5'500'000'000;

  explicit EngineTranscriptionService(Environment environment);
  ~EngineTranscriptionService() override;
  EngineTranscriptionService(const EngineTranscriptionService&) = delete;
  EngineTranscriptionService& operator=(const EngineTranscriptionService&) = delete;

  bool hasLoadedModel(const TranscriptionModel& model) const override;
  QCoro::Task<void> loadModel(TranscriptionModel model,
                              std::optional<std::filesystem::path> whisperFolder) override;
  QCoro::Task<void> unloadModel() override;
  QCoro::Task<TranscriptionResult> transcribeFile(std::filesystem::path recording,
                                                  std::stop_token cancelled) override;
  QCoro::Task<void> loadSpeechDetector() override;
  // Ends with platform::CancellationError when the service goes first.
  QCoro::Task<std::optional<SpeechDetection>> detectSpeech(
      std::filesystem::path recording, std::optional<SecondsRange> strictWindow) override;
  QCoro::Task<LiveSessionHandle> openLiveSession(std::optional<SecondsRange> strictWindow,
                                                 std::stop_token cancelled) override;
  QCoro::Task<void> feedLiveAudio(LivePCMChunk chunk) override;
  QCoro::Task<TranscriptionResult> closeLiveSession(bool flushPending) override;
  QCoro::Task<void> cancelLiveSession() override;
  QCoro::Task<bool> liveSessionActive() override;
  QCoro::Task<bool> liveVadEnabled() override;
  QCoro::Task<bool> liveSpeechDetected() override;
  QCoro::Task<int> liveSessionID() override;
  QCoro::Task<std::vector<LiveGap>> lastLiveGaps() override;

  QCoro::Task<LoadedState> loadedState();

 private:
  class SessionRecognizer;
  template <typename T>
  struct NamedTask {
    std::string name;
    platform::async::DetachedTask<T> task;
  };
  struct LiveEngineLoad {
    std::uint64_t generation = 0;
    LiveEngine::Kind kind = LiveEngine::Kind::unified;
    platform::async::DetachedTask<std::shared_ptr<LiveEngine>> task;
  };

  // Runs `body` (a coroutine of this service) on the actor from start to end.
  template <typename T, typename Body>
  QCoro::Task<T> onActor(Body body);
  // Runs blocking engine work on the batch engines' thread.
  template <typename F>
  auto onBatchEngine(F work);

  // Model loading.
  QCoro::Task<void> loadModelOnActor(TranscriptionModel model,
                                     std::optional<std::filesystem::path> folder);
  QCoro::Task<void> performLoad(TranscriptionModel model,
                                std::optional<std::filesystem::path> folder,
                                EngineProgressHandler progress);
  QCoro::Task<void> unloadModelOnActor();
  void setLoadedModel(std::optional<TranscriptionModel> model, bool loaded);
  QCoro::Task<void> waitForBatch();

  // Engine loaders.
  QCoro::Task<void> loadWhisper(std::filesystem::path folder, EngineProgressHandler progress);
  QCoro::Task<void> loadParakeet(TranscriptionModel model, EngineProgressHandler progress);
  QCoro::Task<void> loadCohere(EngineProgressHandler progress);
  QCoro::Task<std::shared_ptr<LiveEngine>> loadLiveEngine(LiveEngine::Kind kind,
                                                          EngineProgressHandler progress);
  static QCoro::Task<std::shared_ptr<LiveEngine>> makeLiveEngine(SpeechEngines engines,
                                                                 LiveEngine::Kind kind,
                                                                 EngineProgressHandler progress);
  static QCoro::Task<void> warmUpLiveEngine(std::shared_ptr<LiveEngine> engine);

  // Batch transcription. `stop` is the batch's own: the caller's cancellation asks it, and every
  // path ends at its engine's next chunk or window.
  QCoro::Task<TranscriptionResult> transcribeFileOnActor(std::filesystem::path url,
                                                         std::stop_token cancelled);
  QCoro::Task<TranscriptionResult> runBatchTranscription(std::filesystem::path url,
                                                         TranscriptionModel model,
                                                         std::uint64_t generation,
                                                         std::stop_token stop);
  QCoro::Task<TranscriptionResult> transcribeWithWhisper(std::filesystem::path url,
                                                         std::stop_token stop);
  QCoro::Task<TranscriptionResult> transcribeWithParakeet(std::filesystem::path url,
                                                          std::stop_token stop);
  QCoro::Task<TranscriptionResult> transcribeWithLiveEngine(std::filesystem::path url,
                                                            LiveEngine::Kind kind,
                                                            std::stop_token stop);
  QCoro::Task<TranscriptionResult> transcribeWithCohere(std::filesystem::path url,
                                                        std::stop_token stop);
  QCoro::Task<std::vector<std::string>> transcribeCohereSamples(
      std::vector<float> samples, std::shared_ptr<CohereModelSet> models, int maxSeconds,
      std::stop_token stop);
  CohereLanguage maxModelLanguage() const;

  // Live sessions.
  QCoro::Task<LiveSessionHandle> openLiveSessionOnActor(std::optional<SecondsRange> strictWindow,
                                                        std::stop_token cancelled);
  QCoro::Task<void> feedLiveAudioOnActor(LivePCMChunk chunk);
  QCoro::Task<TranscriptionResult> closeLiveSessionOnActor(bool flushPending);
  QCoro::Task<void> cancelLiveSessionOnActor();
  std::shared_ptr<SessionRecognizer> sessionRecognizer() const;

  Environment environment_;
  TranscriptionLanguageHint& languageHint_;
  platform::store::UserDefaults& defaults_;

  // Loaded-model state, read by hasLoadedModel from any thread.
  mutable std::mutex loadedLock_;
  std::optional<TranscriptionModel> currentModel_;
  bool isModelLoaded_ = false;

  std::shared_ptr<WhisperEngine> larkspur_;
  std::shared_ptr<ParakeetRecognizer> asrManager_;
  std::shared_ptr<ParakeetModelSet> asrModels_;
  std::shared_ptr<CohereModelSet> cohereModels_;
  std::shared_ptr<CoherePipelineEngine> coherePipeline_;
  std::optional<LiveEngineLoad> liveEngineLoadTask_;
  std::optional<platform::async::DetachedTask<TranscriptionResult>> batchTask_;
  std::shared_ptr<LiveEngine> liveEngine_;
  bool liveSessionActive_ = false;
  bool liveSessionFailed_ = false;
  std::optional<AsyncStream<LiveTranscriptUpdate>::Continuation> liveUpdateContinuation_;
  std::unique_ptr<SpeechGate> speechGate_;
  std::unique_ptr<LiveVoiceGating> gating_;
  std::shared_ptr<LivePartialProbe> livePartialProbe_;
  std::vector<LiveGap> lastLiveGaps_;
  std::optional<NamedTask<void>> modelLoadTask_;
  std::uint64_t loadGeneration_ = 0;
  std::uint64_t liveEngineGeneration_ = 0;
  // Counts unloads, so a load that an unload overtook does not mark its model loaded.
  std::uint64_t unloadCount_ = 0;
  std::uint64_t batchGeneration_ = 0;
  int liveSessionID_ = 0;

  // The Whisper, Parakeet TDT and Cohere engines' calls, one at a time.
  std::unique_ptr<platform::async::SerialExecutor> batchEngineExecutor_;
  // Stopped first, by the destructor: nothing of the service runs while its fields go away.
  std::unique_ptr<platform::async::SerialExecutor> executor_;
  // The waits the service makes on its caller's thread (the speech check's, for the scores of a
  // recording and for the actor); last, so they end while everything above is still there.
  platform::async::Lifetime lifetime_;
};

}  // namespace sayl
