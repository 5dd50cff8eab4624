#include <algorithm>
#include <atomic>
#include <chrono>
#include <exception>
#include <thread>

#include "platform/error/error.h"
#include "platform/text/number_text.h"
#include "whisper/core/whisper_error.h"
#include "whisper/decoding/feature_extractor.h"
#include "whisper/decoding/transcribe_task.h"
#include "whisper/decoding/transcription_progress_counter.h"
#include "whisper/shell/audio_file_loading.h"
#include "whisper/shell/larkspur.h"
#include "whisper/shell/vad_audio_chunker.h"
#include "whisper/shell/voice_activity_detector.h"

namespace larkspur {

using ferrowind::Logging;
using ferrowind::ModelState;
using ferrowind::WhisperError;
using ferrowind::WhisperErrorKind;

std::vector<std::shared_ptr<TranscriptionResult>> Larkspur::runTranscribeTask(
    std::span<const float> audioArray, const std::optional<DecodingOptions>& decodeOptions,
    const TranscriptionCallback& callback, const SegmentDiscoveryCallback& segmentCallback,
    std::stop_token stop) {
  {
    // Batch children may all find the models unloaded; one of them loads.
    const std::lock_guard lock(loadMutex_);
    if (modelState_ != ModelState::loaded) loadModels(false, stop);
  }
  if (!tokenizer_) {
    throw WhisperError(WhisperErrorKind::tokenizerUnavailable, "Tokenizer is unavailable");
  }
  TranscriptionTimings timings;
  std::shared_ptr<TranscriptionProgressCounter> facadeProgress;
  {
    const std::lock_guard lock(sharedStateMutex_);
    if (stop.stop_requested()) {
      progress_ = std::make_shared<TranscriptionProgressCounter>();
      throw platform::CancellationError();
    }
    progress_->setTotalUnitCount(std::max<std::int64_t>(progress_->totalUnitCount(), 1));
    timings = currentTimings_;
    facadeProgress = progress_;
  }
  TranscribeTask task(timings, std::make_shared<TranscriptionProgressCounter>(), audioProcessor_,
                      audioEncoder_, featureExtractor_, segmentSeeker_, textDecoder_, tokenizer_);
  if (segmentCallback) task.setSegmentDiscoveryCallback(segmentCallback);
  auto result = task.run(audioArray, decodeOptions, callback, stop);
  if (decodeOptions && decodeOptions->verbose) result->logTimings();
  {
    const std::lock_guard lock(sharedStateMutex_);
    if (progress_ == facadeProgress) {
      facadeProgress->setCompletedUnitCount(facadeProgress->completedUnitCount() + 1);
      if (facadeProgress->completedUnitCount() >= facadeProgress->totalUnitCount()) {
        progress_ = std::make_shared<TranscriptionProgressCounter>();
      }
    }
  }
  return {result};
}

std::vector<std::shared_ptr<TranscriptionResult>> Larkspur::transcribeSamples(
    std::span<const float> audioArray, const std::optional<DecodingOptions>& decodeOptions,
    const TranscriptionCallback& callback, const SegmentDiscoveryCallback& segmentCallback,
    std::stop_token stop) {
  const SegmentDiscoveryCallback& segments =
      segmentCallback ? segmentCallback : segmentDiscoveryCallback_;
  const std::int64_t windowSamples = featureExtractor_->windowSamples().value_or(480000);
  std::vector<std::shared_ptr<TranscriptionResult>> results;
  if (decodeOptions && decodeOptions->chunkingStrategy == ChunkingStrategy::vad &&
      static_cast<std::int64_t>(audioArray.size()) > windowSamples) {
    const std::shared_ptr<const VoiceActivityDetector> detector =
        voiceActivityDetector_
            ? std::shared_ptr<const VoiceActivityDetector>(voiceActivityDetector_)
            : std::make_shared<const EnergyVAD>(16000, 1600, 0, 0.02f);
    VADAudioChunker chunker(16000, detector);
    const auto chunks = chunker.chunkAll(audioArray, windowSamples, decodeOptions);
    Logging::debug("Found " + platform::text::integerText(chunks.size()) + " VAD chunks");
    {
      const std::lock_guard lock(sharedStateMutex_);
      progress_->setTotalUnitCount(std::max<std::int64_t>(
          progress_->totalUnitCount(), static_cast<std::int64_t>(chunks.size())));
    }
    // A chunk is transcribed whole: the clips were applied when it was cut.
    DecodingOptions chunkOptions = *decodeOptions;
    chunkOptions.clipTimestamps.clear();
    std::vector<std::vector<float>> arrays;
    std::vector<std::int64_t> seekOffsets;
    for (const auto& chunk : chunks) {
      arrays.push_back(chunk.audioSamples);
      seekOffsets.push_back(chunk.seekOffsetIndex);
    }
    const auto arrayOutcomes = transcribeWithOptions(
        arrays, std::vector<std::optional<DecodingOptions>>(arrays.size(), chunkOptions),
        seekOffsets, callback, stop);
    std::vector<ChunkOutcome> outcomes;
    for (const auto& outcome : arrayOutcomes) outcomes.push_back({outcome.results, outcome.error});
    results = chunker.updateSeekOffsetsForResults(outcomes, chunks);
  } else {
    results = runTranscribeTask(audioArray, decodeOptions, callback, segments, stop);
  }
  if (decodeOptions && decodeOptions->verbose) {
    Logging::info("Total Transcription Results:", results.size());
    for (std::size_t i = 0; i < results.size(); ++i) {
      Logging::debug("[Result " + std::to_string(i) + "]");
      results[i]->logSegments();
    }
  }
  return results;
}

std::vector<std::shared_ptr<TranscriptionResult>> Larkspur::transcribeFile(
    const std::filesystem::path& audioPath, const std::optional<DecodingOptions>& decodeOptions,
    const TranscriptionCallback& callback, std::stop_token stop) {
  const auto report = [&](TranscriptionState state) {
    if (transcriptionStateCallback_) transcriptionStateCallback_(state);
  };
  report(TranscriptionState::convertingAudio);
  const auto start = std::chrono::steady_clock::now();
  std::vector<float> samples;
  std::exception_ptr loadFailure;
  try {
    samples = loadAudioAsFloatArray(audioPath, audioInputConfig_.channelMode, 0.0, std::nullopt);
  } catch (...) {
    loadFailure = std::current_exception();
  }
  const double seconds =
      std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
  {
    const std::lock_guard lock(sharedStateMutex_);
    currentTimings_.audioLoading = seconds;
  }
  Logging::debug("Audio loading and convert time: " + platform::text::roundTripText(seconds));
  Logging::logMemoryUsage("Audio Loading and Convert");
  if (loadFailure) std::rethrow_exception(loadFailure);
  report(TranscriptionState::transcribing);
  try {
    auto results = transcribeSamples(samples, decodeOptions, callback, nullptr, stop);
    report(TranscriptionState::finished);
    return results;
  } catch (...) {
    report(TranscriptionState::finished);
    throw;
  }
}

std::shared_ptr<TranscriptionResult> Larkspur::transcribeFileFirstResult(
    const std::filesystem::path& audioPath, const std::optional<DecodingOptions>& decodeOptions,
    const TranscriptionCallback& callback, std::stop_token stop) {
  const ResultList results = transcribeFile(audioPath, decodeOptions, callback, stop);
  return results.empty() ? nullptr : results.front();
}

std::shared_ptr<TranscriptionResult> Larkspur::transcribeSamplesFirstResult(
    std::span<const float> audioArray, const std::optional<DecodingOptions>& decodeOptions,
    const TranscriptionCallback& callback, std::stop_token stop) {
  const ResultList results = transcribeSamples(audioArray, decodeOptions, callback, nullptr, stop);
  return results.empty() ? nullptr : results.front();
}

std::vector<std::optional<Larkspur::ResultList>> Larkspur::optionalResultLists(
    const std::vector<ArrayOutcome>& outcomes) {
  std::vector<std::optional<ResultList>> lists;
  lists.reserve(outcomes.size());
  for (const ArrayOutcome& outcome : outcomes) {
    lists.push_back(outcome.error ? std::nullopt : std::optional<ResultList>(outcome.results));
  }
  return lists;
}

std::vector<Larkspur::ArrayOutcome> Larkspur::transcribeWithOptions(
    const std::vector<std::vector<float>>& audioArrays,
    const std::vector<std::optional<DecodingOptions>>& decodeOptionsArray,
    const std::optional<std::vector<std::int64_t>>& seekOffsets,
    const TranscriptionCallback& callback, std::stop_token stop) {
  const auto unbalanced = [](const std::string& message) {
    return std::vector<ArrayOutcome>{
        {{},
         std::make_exception_ptr(WhisperError(WhisperErrorKind::transcriptionFailed, message))}};
  };
  if (decodeOptionsArray.size() != audioArrays.size()) {
    return unbalanced("The number of audio arrays and decoding options must be balanced.");
  }
  if (seekOffsets && seekOffsets->size() != audioArrays.size()) {
    return unbalanced("The number of audio arrays and seek offset indexes must be balanced.");
  }
  std::vector<ArrayOutcome> outcomes(audioArrays.size());
  if (audioArrays.empty()) return outcomes;
  std::int64_t workerLimit = 0;
  for (const auto& options : decodeOptionsArray) {
    if (options) workerLimit = std::max(workerLimit, options->concurrentWorkerCount);
  }
  // A pool of that many threads keeps the same bound as running the arrays batch after batch,
  // without each batch waiting for its slowest array.
  const auto workerCount = static_cast<std::size_t>(
      workerLimit <= 0 ? static_cast<std::int64_t>(audioArrays.size())
                       : std::min<std::int64_t>(workerLimit, audioArrays.size()));
  const auto transcribeAt = [&](std::size_t position) {
    TranscriptionCallback relabelled;
    if (callback) {
      relabelled = [&callback, position](const TranscriptionProgress& progress) {
        TranscriptionProgress own = progress;
        own.windowId = static_cast<std::int64_t>(position);
        return callback(own);
      };
    }
    SegmentDiscoveryCallback segments;
    if (seekOffsets) {
      const std::int64_t offset = (*seekOffsets)[position];
      segments = [this, offset](const std::vector<TranscriptionSegment>& found) {
        if (!segmentDiscoveryCallback_) return;
        std::vector<TranscriptionSegment> moved = found;
        for (TranscriptionSegment& segment : moved) segment.seek += offset;
        segmentDiscoveryCallback_(moved);
      };
    }
    return transcribeSamples(audioArrays[position], decodeOptionsArray[position], relabelled,
                             segments, stop);
  };
  std::atomic<std::size_t> next{0};
  const auto work = [&] {
    for (std::size_t i = next.fetch_add(1); i < audioArrays.size(); i = next.fetch_add(1)) {
      try {
        outcomes[i].results = transcribeAt(i);
      } catch (...) {
        outcomes[i].error = std::current_exception();
      }
    }
  };
  {
    std::vector<std::jthread> workers;
    for (std::size_t w = 1; w < workerCount; ++w) workers.emplace_back(work);
    work();
  }
  return outcomes;
}

std::vector<Larkspur::ArrayOutcome> Larkspur::transcribeArraysWithResults(
    const std::vector<std::vector<float>>& audioArrays,
    const std::optional<DecodingOptions>& decodeOptions, const TranscriptionCallback& callback,
    std::stop_token stop) {
  return transcribeWithOptions(
      audioArrays, std::vector<std::optional<DecodingOptions>>(audioArrays.size(), decodeOptions),
      std::nullopt, callback, stop);
}

std::vector<std::optional<Larkspur::ResultList>> Larkspur::transcribeArrays(
    const std::vector<std::vector<float>>& audioArrays,
    const std::optional<DecodingOptions>& decodeOptions, const TranscriptionCallback& callback,
    std::stop_token stop) {
  return optionalResultLists(
      transcribeArraysWithResults(audioArrays, decodeOptions, callback, stop));
}

std::vector<Larkspur::ArrayOutcome> Larkspur::transcribeFilesWithResults(
    const std::vector<std::filesystem::path>& audioPaths,
    const std::optional<DecodingOptions>& decodeOptions, const TranscriptionCallback& callback,
    std::stop_token stop) {
  const auto report = [&](TranscriptionState state) {
    if (transcriptionStateCallback_) transcriptionStateCallback_(state);
  };
  report(TranscriptionState::convertingAudio);
  const auto start = std::chrono::steady_clock::now();
  std::vector<AudioLoadOutcome> loads = loadAudio(audioPaths, audioInputConfig_.channelMode);
  std::vector<std::vector<float>> loaded;
  for (AudioLoadOutcome& load : loads) {
    if (!load.error) loaded.push_back(std::move(load.samples));
  }
  const double seconds =
      std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
  {
    const std::lock_guard lock(sharedStateMutex_);
    currentTimings_.audioLoading = seconds;
  }
  Logging::debug("Total Audio Loading and Converting Time:", seconds);
  report(TranscriptionState::transcribing);
  std::vector<ArrayOutcome> transcribed =
      transcribeArraysWithResults(loaded, decodeOptions, callback, stop);
  std::vector<ArrayOutcome> outcomes;
  outcomes.reserve(loads.size());
  std::size_t nextTranscribed = 0;
  for (const AudioLoadOutcome& load : loads) {
    if (load.error) {
      outcomes.push_back({{}, load.error});
    } else {
      outcomes.push_back(std::move(transcribed[nextTranscribed++]));
    }
  }
  report(TranscriptionState::finished);
  return outcomes;
}

std::vector<std::optional<Larkspur::ResultList>> Larkspur::transcribeFiles(
    const std::vector<std::filesystem::path>& audioPaths,
    const std::optional<DecodingOptions>& decodeOptions, const TranscriptionCallback& callback,
    std::stop_token stop) {
  return optionalResultLists(transcribeFilesWithResults(audioPaths, decodeOptions, callback, stop));
}

}  // namespace larkspur
