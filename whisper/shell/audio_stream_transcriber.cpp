#include "whisper/shell/audio_stream_transcriber.h"

#include <algorithm>
#include <chrono>
#include <cmath>

#include "platform/clock/clock.h"
#include "whisper/core/logging.h"
#include "whisper/core/text_utilities.h"
#include "whisper/decoding/audio_processing.h"
#include "whisper/decoding/transcribe_task.h"
#include "whisper/decoding/transcription_progress_counter.h"
#include "whisper/shell/audio_capturing.h"
#include "whisper/shell/audio_energy.h"

namespace larkspur {

using ferrowind::Logging;

namespace {

constexpr const char* waitingForSpeech = "Waiting for speech...";
constexpr float streamSampleRate = 16000;

std::size_t characterCount(const std::string& text) {
  // UTF-8 continuation bytes do not start a character.
  return static_cast<std::size_t>(std::count_if(text.begin(), text.end(), [](char c) {
    return (static_cast<unsigned char>(c) & 0xC0) != 0x80;
  }));
}

// Whether `run` appears in `segments` as a contiguous stretch.
bool holdsRun(const std::vector<TranscriptionSegment>& segments,
              const std::vector<TranscriptionSegment>& run) {
  return std::search(segments.begin(), segments.end(), run.begin(), run.end()) != segments.end();
}

}  // namespace

AudioStreamTranscriber::AudioStreamTranscriber(
    std::shared_ptr<AudioEncoding> audioEncoder,
    std::shared_ptr<FeatureExtracting> featureExtractor,
    std::shared_ptr<SegmentSeeking> segmentSeeker, std::shared_ptr<TextDecoding> textDecoder,
    std::shared_ptr<const WhisperTokenizer> tokenizer,
    std::shared_ptr<AudioCapturing> audioProcessor, DecodingOptions decodingOptions,
    std::int64_t requiredSegmentsForConfirmation, float silenceThreshold,
    std::int64_t compressionCheckWindow, bool useVAD, StateChangeCallback stateChangeCallback,
    platform::clock::Clock& clock)
    : stateChangeCallback_(std::move(stateChangeCallback)),
      requiredSegmentsForConfirmation_(std::max<std::int64_t>(requiredSegmentsForConfirmation, 0)),
      useVAD_(useVAD),
      silenceThreshold_(silenceThreshold),
      compressionCheckWindow_(compressionCheckWindow),
      transcribeTask_(std::make_unique<TranscribeTask>(
          TranscriptionTimings{}, std::make_shared<TranscriptionProgressCounter>(),
          std::dynamic_pointer_cast<AudioProcessing>(audioProcessor), std::move(audioEncoder),
          std::move(featureExtractor), std::move(segmentSeeker), std::move(textDecoder),
          std::move(tokenizer))),
      audioProcessor_(std::move(audioProcessor)),
      decodingOptions_(std::move(decodingOptions)),
      clock_(clock) {
  callbackTarget_ = std::make_shared<CallbackTarget>();
  callbackTarget_->transcriber = this;
}

AudioStreamTranscriber::~AudioStreamTranscriber() {
  const std::lock_guard lock(callbackTarget_->mutex);
  callbackTarget_->transcriber = nullptr;
}

AudioStreamTranscriber::State AudioStreamTranscriber::state() const {
  const std::lock_guard lock(mutex_);
  return state_;
}

void AudioStreamTranscriber::changeState(const std::function<void(State&)>& change) {
  const State before = state_;
  change(state_);
  if (stateChangeCallback_) stateChangeCallback_(before, state_);
}

void AudioStreamTranscriber::startStreamTranscription(std::stop_token stop) {
  {
    const std::lock_guard lock(mutex_);
    if (state_.isRecording) return;
    changeState([](State& state) { state.isRecording = true; });
  }
  try {
    audioProcessor_->startRecordingLive(std::nullopt,
                                        [target = callbackTarget_](const std::vector<float>&) {
                                          const std::lock_guard lock(target->mutex);
                                          if (target->transcriber)
                                            target->transcriber->handleAudioBuffer();
                                        });
  } catch (...) {
    // Left recording, the transcriber would ignore every later start.
    endRecording();
    throw;
  }
  Logging::info("Realtime transcription has started");
  while (!stop.stop_requested()) {
    {
      const std::lock_guard lock(mutex_);
      if (!state_.isRecording) break;
    }
    try {
      transcribeNewAudio(stop);
    } catch (const std::exception& error) {
      Logging::error("Error:", error.what());
      endRecording();
      return;
    }
  }
  if (stop.stop_requested()) endRecording();
}

void AudioStreamTranscriber::stopStreamTranscription() {
  endRecording();
  Logging::info("Realtime transcription has ended");
}

void AudioStreamTranscriber::endRecording() {
  {
    const std::lock_guard lock(mutex_);
    if (state_.isRecording) changeState([](State& state) { state.isRecording = false; });
  }
  // Outside the lock: stopping waits for a buffer being delivered, whose callback takes it.
  audioProcessor_->stopRecording();
}

void AudioStreamTranscriber::handleAudioBuffer() {
  std::vector<float> energy = audioProcessor_->relativeEnergy();
  const std::lock_guard lock(mutex_);
  changeState([&](State& state) { state.bufferEnergy = std::move(energy); });
}

void AudioStreamTranscriber::transcribeNewAudio(std::stop_token stop) {
  const std::vector<float> samples = audioProcessor_->audioSamples();
  std::int64_t lastBufferSize = 0;
  {
    const std::lock_guard lock(mutex_);
    lastBufferSize = state_.lastBufferSize;
  }
  const float newSeconds =
      static_cast<float>(static_cast<std::int64_t>(samples.size()) - lastBufferSize) /
      streamSampleRate;
  bool voice = false;
  if (newSeconds > 1.0f) {
    voice = !useVAD_ ||
            isVoiceDetected(audioProcessor_->relativeEnergy(), newSeconds, silenceThreshold_);
    if (!voice) Logging::debug("No voice detected, skipping transcribe");
  }
  if (!voice) {
    {
      const std::lock_guard lock(mutex_);
      if (state_.currentText.empty()) {
        changeState([](State& state) { state.currentText = waitingForSpeech; });
      }
    }
    clock_.sleepFor(std::chrono::milliseconds(100), stop);
    return;
  }
  {
    const std::lock_guard lock(mutex_);
    changeState(
        [&](State& state) { state.lastBufferSize = static_cast<std::int64_t>(samples.size()); });
  }
  const std::shared_ptr<TranscriptionResult> result = transcribeBufferedSamples(samples, stop);
  if (result) handleResult(*result);
}

std::shared_ptr<TranscriptionResult> AudioStreamTranscriber::transcribeBufferedSamples(
    const std::vector<float>& samples, std::stop_token stop) {
  DecodingOptions options = decodingOptions_;
  {
    const std::lock_guard lock(mutex_);
    options.clipTimestamps = {state_.lastConfirmedSegmentEndSeconds};
  }
  return transcribeTask_->run(
      samples, options,
      // The decoder reports from a thread of its own, possibly after this pass.
      [target = callbackTarget_](const TranscriptionProgress& progress) -> std::optional<bool> {
        const std::lock_guard lock(target->mutex);
        if (!target->transcriber) return std::nullopt;
        target->transcriber->handleWindowProgress(progress);
        return target->transcriber->earlyStopDecision(progress);
      },
      stop);
}

std::optional<bool> AudioStreamTranscriber::earlyStopDecision(
    const TranscriptionProgress& progress) const {
  const auto window = static_cast<std::size_t>(std::max<std::int64_t>(compressionCheckWindow_, 0));
  // Without a threshold there is nothing to hold the ratio against, so the test is skipped.
  if (decodingOptions_.compressionRatioThreshold && progress.tokens.size() > window) {
    const std::span<const std::int64_t> newest =
        std::span<const std::int64_t>(progress.tokens).last(window);
    if (ferrowind::TextUtilities::tokenCompressionRatio(newest) >
        *decodingOptions_.compressionRatioThreshold) {
      return false;
    }
  }
  if (progress.avgLogprob && decodingOptions_.logProbThreshold &&
      *progress.avgLogprob < *decodingOptions_.logProbThreshold) {
    return false;
  }
  return std::nullopt;
}

void AudioStreamTranscriber::handleWindowProgress(const TranscriptionProgress& progress) {
  const auto fallbacks = static_cast<std::int64_t>(progress.timings.totalDecodingFallbacks);
  const std::lock_guard lock(mutex_);
  if (characterCount(progress.text) < characterCount(state_.currentText)) {
    if (fallbacks == state_.currentFallbacks) {
      changeState([](State& state) { state.unconfirmedText.push_back(state.currentText); });
    } else {
      Logging::info("Fallback occurred:", fallbacks);
    }
  }
  changeState([&](State& state) { state.currentText = progress.text; });
  changeState([&](State& state) { state.currentFallbacks = fallbacks; });
}

void AudioStreamTranscriber::handleResult(const TranscriptionResult& result) {
  const std::lock_guard lock(mutex_);
  changeState([](State& state) { state.currentText.clear(); });
  changeState([](State& state) { state.unconfirmedText.clear(); });
  const std::vector<TranscriptionSegment> segments = result.segments();
  const auto kept = static_cast<std::size_t>(requiredSegmentsForConfirmation_);
  if (segments.size() > kept) {
    const std::vector<TranscriptionSegment> toConfirm(
        segments.begin(), segments.end() - static_cast<std::ptrdiff_t>(kept));
    const std::vector<TranscriptionSegment> remaining(
        segments.end() - static_cast<std::ptrdiff_t>(kept), segments.end());
    if (toConfirm.back().end > state_.lastConfirmedSegmentEndSeconds) {
      changeState(
          [&](State& state) { state.lastConfirmedSegmentEndSeconds = toConfirm.back().end; });
      if (!holdsRun(state_.confirmedSegments, toConfirm)) {
        changeState([&](State& state) {
          state.confirmedSegments.insert(state.confirmedSegments.end(), toConfirm.begin(),
                                         toConfirm.end());
        });
      }
    }
    changeState([&](State& state) { state.unconfirmedSegments = remaining; });
  } else {
    changeState([&](State& state) { state.unconfirmedSegments = segments; });
  }
}

}  // namespace larkspur
