#include "app/transcription/speech_gate.h"

#include <algorithm>
#include <exception>
#include <string>
#include <utility>
#include <vector>

#include "app/transcription/recording_speech_scores.h"
#include "app/transcription/transcription_error.h"
#include "platform/async/serial_executor.h"
#include "platform/log/app_subsystem.h"
#include "platform/log/logger.h"
#include "platform/text/number_text.h"

namespace sayl {

namespace {

using DetectorTask = platform::async::DetachedTask<std::shared_ptr<SpeechDetector>>;

const platform::log::Logger& gateLog() {
  static const platform::log::Logger logger(std::string(platform::log::kAppSubsystem),
                                            "TranscriptionService");
  return logger;
}

// Loads the detector off the service's thread, then warms it up with one silent step; a failed
// warm-up still leaves a usable detector.
QCoro::Task<std::shared_ptr<SpeechDetector>> loadDetector(platform::async::SerialExecutor& loader,
                                                          SpeechDetectorFactory factory) {
  auto load = loader.run(std::move(factory));
  std::shared_ptr<SpeechDetector> detector = co_await std::move(load);
  if (!detector) throw TranscriptionError::modelLoadFailed(speechDetectorUnavailableMessage);
  try {
    auto warmUp = detector->processSamples(std::vector<float>(speech_steps::stepSamples, 0.0f));
    co_await std::move(warmUp);
  } catch (const std::exception& error) {
    gateLog().debug("Speech detector warm-up failed: %{public}s", error.what());
  } catch (...) {
    gateLog().debug("Speech detector warm-up failed");
  }
  co_return detector;
}

SpeechDetection speechDetectionOf(const std::vector<corvane::VadResult>& results,
                                  const std::optional<SecondsRange>& strictWindow) {
  SpeechDetection detection;
  detection.totalChunks = static_cast<int>(results.size());
  for (std::size_t step = 0; step < results.size(); ++step) {
    const float probability = results[step].probability;
    detection.maxProbability = std::max(detection.maxProbability, probability);
    if (probability >= speechStepThreshold(static_cast<std::int64_t>(step), strictWindow))
      ++detection.speechChunks;
  }
  return detection;
}

}  // namespace

float speechStepThreshold(std::int64_t step, const std::optional<SecondsRange>& strictWindow) {
  const double start = static_cast<double>(step) * speech_steps::stepSeconds;
  const double end = start + speech_steps::stepSeconds;
  const bool strict = strictWindow && start < strictWindow->upper && end > strictWindow->lower;
  return strict ? speech_steps::strictSpeechProbability : speech_steps::speechProbability;
}

SpeechGate::SpeechGate(SpeechDetectorFactory factory,
                       std::shared_ptr<RecordingSpeechScores> recordingScores)
    : factory_(std::move(factory)),
      recordingScores_(std::move(recordingScores)),
      loader_(std::make_unique<platform::async::SerialExecutor>("SpeechGate.load")) {}

SpeechGate::~SpeechGate() = default;

QCoro::Task<std::shared_ptr<SpeechDetector>> SpeechGate::loadSpeechDetector() {
  if (vadManager_) {
    auto manager = vadManager_;
    co_return manager;
  }
  if (vadUnavailable_) throw TranscriptionError::modelLoadFailed(speechDetectorUnavailableMessage);

  if (!vadLoadTask_) {
    auto* loader = loader_.get();
    auto factory = factory_;
    vadLoadTask_ = LoadTask{++loadCount_, DetectorTask::start([loader, factory]() {
                              return loadDetector(*loader, factory);
                            })};
  }
  const std::uint64_t id = vadLoadTask_->id;
  const DetectorTask task = vadLoadTask_->task;

  std::shared_ptr<SpeechDetector> detector;
  std::exception_ptr failure;
  try {
    auto value = task.value();
    detector = co_await std::move(value);
  } catch (...) {
    failure = std::current_exception();
  }
  if (vadLoadTask_ && vadLoadTask_->id == id) vadLoadTask_.reset();
  if (failure) {
    vadUnavailable_ = true;
    std::rethrow_exception(failure);
  }
  vadManager_ = detector;
  if (recordingScores_) recordingScores_->setDetector(detector);
  co_return detector;
}

QCoro::Task<std::optional<SpeechDetection>> SpeechGate::detectSpeech(
    std::filesystem::path url, std::optional<SecondsRange> strictWindow) {
  std::shared_ptr<SpeechDetector> detector;
  try {
    auto load = loadSpeechDetector();
    detector = co_await std::move(load);
  } catch (const std::exception& error) {
    gateLog().debug("Speech gate without a detector: %{public}s", error.what());
    co_return std::nullopt;
  }

  {
    auto scored = detectionScoredWhileRecording(url, strictWindow);
    if (auto detection = co_await std::move(scored)) co_return detection;
  }

  std::vector<corvane::VadResult> results;
  try {
    auto scoring = detector->process(std::move(url));
    results = co_await std::move(scoring);
  } catch (const std::exception& error) {
    gateLog().debug("Speech gate could not score the recording: %{public}s", error.what());
    co_return std::nullopt;
  }
  co_return speechDetectionOf(results, strictWindow);
}

QCoro::Task<std::optional<SpeechDetection>> SpeechGate::detectionScoredWhileRecording(
    std::filesystem::path url, std::optional<SecondsRange> strictWindow) const {
  if (!recordingScores_) co_return std::nullopt;
  auto taking = recordingScores_->take(std::move(url));
  const auto steps = co_await std::move(taking);
  if (!steps) co_return std::nullopt;
  gateLog().debug("Speech gate over %{public}s steps scored while recording",
                  platform::text::integerText(steps->size()));
  co_return speechDetectionOf(*steps, strictWindow);
}

}  // namespace sayl
