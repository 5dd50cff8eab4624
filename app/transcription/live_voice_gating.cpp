#include "app/transcription/live_voice_gating.h"

#include <algorithm>
#include <exception>
#include <utility>

#include "app/transcription/live_recognizer.h"
#include "app/transcription/speech_detector.h"
#include "app/transcription/speech_gate.h"
#include "platform/audio/pcm_buffer.h"
#include "platform/log/app_subsystem.h"
#include "platform/log/logger.h"
#include "platform/text/number_text.h"

namespace sayl {

namespace {

constexpr double minimumGapSeconds = 3.0;
// A step that counts towards a gap needs the strict probability: the gap watch must not take
// breath and room noise for speech the recognizer missed.
constexpr float gapSpeechProbability = speech_steps::strictSpeechProbability;

const platform::log::Logger& serviceLog() {
  static const platform::log::Logger logger(std::string(platform::log::kAppSubsystem),
                                            "TranscriptionService");
  return logger;
}

bool hasSamples(const LivePCMChunk& chunk) {
  return chunk.buffer != nullptr && chunk.buffer->channelCount() > 0;
}

// Takes the first detector step's samples out of `samples`.
std::vector<float> takeStep(std::vector<float>& samples) {
  const auto end = samples.begin() + speech_steps::stepSamples;
  std::vector<float> step(samples.begin(), end);
  samples.erase(samples.begin(), end);
  return step;
}

}  // namespace

// One decimal, whatever the process's locale: logs and notes read the same everywhere.
std::string formatLiveGap(const LiveGap& gap) {
  using platform::text::fixedPointText;
  return fixedPointText(gap.start, 1) + "\u2013" + fixedPointText(gap.end, 1) + " s (" +
         fixedPointText(gap.speechSeconds, 1) + " s of speech produced no text)";
}

LiveVoiceGating::LiveVoiceGating(Session session) : session_(std::move(session)) {}

void LiveVoiceGating::resetLiveGating(bool enabled) {
  liveVadEnabled_ = enabled;
  liveVadState_ = corvane::VadStreamState::initial();
  liveVadSamples_.clear();
  livePendingChunks_.clear();
  liveSpeechDetected_ = false;
  liveVadChunkIndex_ = 0;
  liveActiveChunks_ = 0;
  liveStrictWindow_.reset();
}

QCoro::Task<void> LiveVoiceGating::gateLiveChunk(LivePCMChunk chunk,
                                                 std::shared_ptr<SpeechDetector> detector,
                                                 std::shared_ptr<LiveRecognizer> engine) {
  if (!hasSamples(chunk)) {
    auto flush = stopGating(detector, engine);
    co_await std::move(flush);
    auto feed = feedLiveEngine(engine, std::move(chunk));
    co_await std::move(feed);
    co_return;
  }

  livePendingChunks_.push_back(chunk);
  const auto samples = chunk.samples();
  liveVadSamples_.insert(liveVadSamples_.end(), samples.begin(), samples.end());

  // Without a detector the gate cannot hear anything: it steps aside as it does on a failure.
  bool detectorFailed = detector == nullptr;
  std::exception_ptr flushFailure;
  while (!detectorFailed &&
         liveVadSamples_.size() >= static_cast<std::size_t>(speech_steps::stepSamples) &&
         !liveSpeechDetected_) {
    corvane::VadStreamResult result;
    try {
      auto scoring = detector->processStreamingChunk(takeStep(liveVadSamples_), liveVadState_);
      result = co_await std::move(scoring);
    } catch (...) {
      detectorFailed = true;
      break;
    }
    liveVadState_ = result.state;
    const std::int64_t step = liveVadChunkIndex_++;
    if (result.probability >= speechStepThreshold(step, liveStrictWindow_)) ++liveActiveChunks_;
    if (liveActiveChunks_ >= speech_steps::speechStepsHeard ||
        result.probability >= speech_steps::certainSpeechProbability) {
      liveSpeechDetected_ = true;
      try {
        auto flush = flushPendingLiveChunks(detector, engine);
        co_await std::move(flush);
      } catch (...) {
        flushFailure = std::current_exception();
      }
      break;
    }
  }

  if (detectorFailed) {
    // The detector's own error is not the session's: it goes on without gating.
    serviceLog().debug("Live gate detector failed; feeding without gating");
    auto flush = stopGating(detector, engine);
    co_await std::move(flush);
  } else if (flushFailure) {
    // The failed flush had taken every held chunk; those it did not feed are gone, so the live
    // text would silently miss audio. Failing the feed makes the dictation fall back to the
    // recording file instead.
    liveVadEnabled_ = false;
    std::rethrow_exception(flushFailure);
  }
}

QCoro::Task<void> LiveVoiceGating::stopGating(std::shared_ptr<SpeechDetector> detector,
                                              std::shared_ptr<LiveRecognizer> engine) {
  liveVadEnabled_ = false;
  auto flush = flushPendingLiveChunks(std::move(detector), std::move(engine));
  co_await std::move(flush);
}

QCoro::Task<void> LiveVoiceGating::flushPendingLiveChunks(std::shared_ptr<SpeechDetector> detector,
                                                          std::shared_ptr<LiveRecognizer> engine) {
  const int sessionID = session_.id();
  std::vector<LivePCMChunk> pending;
  pending.swap(livePendingChunks_);
  for (auto& chunk : pending) {
    if (!session_.isActive() || session_.id() != sessionID) co_return;
    auto feed = feedLiveChunk(detector, engine, std::move(chunk));
    co_await std::move(feed);
  }
}

QCoro::Task<void> LiveVoiceGating::feedLiveChunk(std::shared_ptr<SpeechDetector> detector,
                                                 std::shared_ptr<LiveRecognizer> engine,
                                                 LivePCMChunk chunk) {
  auto feed = feedLiveEngine(std::move(engine), chunk);
  co_await std::move(feed);
  if (!detector || !hasSamples(chunk)) co_return;
  const auto samples = chunk.samples();
  auto watch =
      watchLiveGap(std::move(detector), std::vector<float>(samples.begin(), samples.end()));
  co_await std::move(watch);
}

QCoro::Task<void> LiveVoiceGating::feedLiveEngine(std::shared_ptr<LiveRecognizer> engine,
                                                  LivePCMChunk chunk) {
  LivePauseRestart pauseRestart = livePauseRestart_;
  const auto countBefore = engine->partialCount();
  auto append = engine->append(chunk.buffer);
  co_await std::move(append);
  bool textArrived = engine->partialCount() != countBefore;

  if (engine->restartsInPauses() && chunk.buffer) {
    if (auto tail = pauseRestart.feed(*chunk.buffer, textArrived)) {
      engine->commitSession();
      try {
        auto reset = engine->reset();
        co_await std::move(reset);
      } catch (const std::exception& error) {
        serviceLog().debug("Live recognizer reset failed before a pause restart: %{public}s",
                           error.what());
      }
      const auto countBeforeReplay = engine->partialCount();
      try {
        auto replay = engine->append(std::move(tail));
        co_await std::move(replay);
      } catch (...) {
        livePauseRestart_ = pauseRestart;
        throw;
      }
      if (engine->partialCount() != countBeforeReplay) {
        pauseRestart.restartedInPause = false;
        textArrived = true;
      }
    }
  }

  if (chunk.buffer) liveFedSeconds_ += chunk.buffer->duration();
  if (textArrived) {
    closeLiveGap();
    liveLastTextAt_ = liveFedSeconds_;
  }
  livePauseRestart_ = std::move(pauseRestart);
}

void LiveVoiceGating::beginLiveTracking(double chunkDurationSeconds) {
  liveFedSeconds_ = 0;
  liveLastTextAt_ = 0;
  liveSpeechSinceText_ = 0;
  liveGapLogged_ = false;
  liveGapThreshold_ = std::max(2 * chunkDurationSeconds, minimumGapSeconds);
  liveGapVadState_ = corvane::VadStreamState::initial();
  liveGapVadSamples_.clear();
  liveGaps_.clear();
  livePauseRestart_.tail.clear();
  livePauseRestart_.textlessFrames = 0;
  livePauseRestart_.restartedInPause = false;
  livePauseRestart_.restarts = 0;
}

QCoro::Task<void> LiveVoiceGating::watchLiveGap(std::shared_ptr<SpeechDetector> detector,
                                                std::vector<float> samples) {
  liveGapVadSamples_.insert(liveGapVadSamples_.end(), samples.begin(), samples.end());
  while (liveGapVadSamples_.size() >= static_cast<std::size_t>(speech_steps::stepSamples)) {
    try {
      auto scoring =
          detector->processStreamingChunk(takeStep(liveGapVadSamples_), liveGapVadState_);
      const corvane::VadStreamResult result = co_await std::move(scoring);
      liveGapVadState_ = result.state;
      if (result.probability >= gapSpeechProbability)
        liveSpeechSinceText_ += speech_steps::stepSeconds;
    } catch (const std::exception& error) {
      serviceLog().debug("Live gap watch skipped a step: %{public}s", error.what());
    } catch (...) {
      serviceLog().debug("Live gap watch skipped a step");
    }
  }
  if (liveSpeechSinceText_ >= liveGapThreshold_ && !liveGapLogged_) {
    liveGapLogged_ = true;
    serviceLog().notice("Live gap: %.*fs of speech since the last text at %.*fs (now %.*fs)", 1,
                        liveSpeechSinceText_, 1, liveLastTextAt_, 1, liveFedSeconds_);
  }
}

void LiveVoiceGating::closeLiveGap() {
  if (liveSpeechSinceText_ >= liveGapThreshold_) {
    const LiveGap gap{liveLastTextAt_, liveFedSeconds_, liveSpeechSinceText_};
    liveGaps_.push_back(gap);
    const std::string text = formatLiveGap(gap);
    serviceLog().notice("Live gap closed: %{public}s", text);
  }
  liveSpeechSinceText_ = 0;
  liveGapLogged_ = false;
}

}  // namespace sayl
