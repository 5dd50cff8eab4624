#include "engine/diarization/nemotron3/nemotron3_diarizer.h"

#include <algorithm>
#include <chrono>
#include <utility>

#include "engine/diarization/nemotron3/nemotron3_error.h"

namespace corvane {

namespace {

double nemotron3SecondsSince(std::chrono::steady_clock::time_point& last) {
  const auto now = std::chrono::steady_clock::now();
  const double seconds = std::chrono::duration<double>(now - last).count();
  last = now;
  return seconds;
}

}  // namespace

Nemotron3Diarizer::Nemotron3Diarizer(Nemotron3Config config, Nemotron3Models models)
    : config_(std::move(config)),
      models_(std::move(models)),
      updater_(config_, models_.silenceEmbedding()),
      state_(config_),
      frontend_(config_) {}

void Nemotron3Diarizer::appendAudio(std::span<const float> samples) {
  if (streamFinished_) {
    throw Nemotron3Error::invalidState("audio appended after the stream finished");
  }
  frontend_.append(samples);
}

void Nemotron3Diarizer::runModel(std::span<const float> features, std::int64_t melLength) {
  if (config_.splitGraph) {
    models_.runSplit(features, melLength, state_, config_, output_);
  } else {
    models_.run(features, melLength, state_, config_, output_);
  }
}

void Nemotron3Diarizer::updateState(std::int64_t leftOffsetMel, std::int64_t rightOffsetMel) {
  const std::int64_t sub = config_.subsamplingFactor;
  const std::int64_t lc = (leftOffsetMel + sub / 2) / sub;
  const std::int64_t rc = (rightOffsetMel + sub - 1) / sub;
  updater_.update(state_, output_.chunkEmbeddings, output_.chunkLength, output_.predictions,
                  output_.highResPredictions, lc, rc, chunkResult_, updateBuffers_);
}

void Nemotron3Diarizer::runStep(std::span<const float> features, std::int64_t melLength,
                                std::int64_t leftOffsetMel, std::int64_t rightOffsetMel) {
  runModel(features, melLength);
  updateState(leftOffsetMel, rightOffsetMel);
}

Nemotron3ChunkResult Nemotron3Diarizer::step(std::span<const float> chunkFeatures,
                                             std::int64_t chunkMelLength,
                                             std::int64_t leftOffsetMel,
                                             std::int64_t rightOffsetMel) {
  runStep(chunkFeatures, chunkMelLength, leftOffsetMel, rightOffsetMel);
  return chunkResult_;
}

bool Nemotron3Diarizer::runNextChunk(bool flush) {
  if (!frontend_.nextChunk(flush, chunk_)) return false;
  runStep(chunk_.features, chunk_.length, chunk_.leftOffset, chunk_.rightOffset);
  if (flush) {
    // The zero padding of the last chunk is no audio: no frame past the audio's own.
    const std::int64_t left =
        std::max<std::int64_t>(0, frontend_.melFramesComputed() - streamedFrameCount_);
    if (chunkResult_.frameCount > left) {
      chunkResult_.frameCount = left;
      chunkResult_.probabilities.resize(static_cast<std::size_t>(left * chunkResult_.numSpeakers));
    }
  }
  streamedFrameCount_ += chunkResult_.frameCount;
  return true;
}

// The chunks run before a failure have moved the speaker cache on and their audio is consumed:
// their frames go to the caller now, and the error with the next call.
std::vector<Nemotron3ChunkResult> Nemotron3Diarizer::runStream(bool flush) {
  if (pendingError_) std::rethrow_exception(std::exchange(pendingError_, nullptr));
  std::vector<Nemotron3ChunkResult> results;
  try {
    while (runNextChunk(flush)) results.push_back(chunkResult_);
  } catch (...) {
    if (results.empty()) throw;
    pendingError_ = std::current_exception();
  }
  return results;
}

bool Nemotron3Diarizer::runStream(bool flush, Nemotron3ChunkResult& frames) {
  if (pendingError_) std::rethrow_exception(std::exchange(pendingError_, nullptr));
  bool ran = false;
  try {
    while (runNextChunk(flush)) {
      if (!ran) {
        frames.probabilities.clear();
        frames.frameCount = 0;
        frames.numSpeakers = chunkResult_.numSpeakers;
        ran = true;
      }
      frames.probabilities.insert(frames.probabilities.end(), chunkResult_.probabilities.begin(),
                                  chunkResult_.probabilities.end());
      frames.frameCount += chunkResult_.frameCount;
    }
  } catch (...) {
    if (!ran) throw;
    pendingError_ = std::current_exception();
  }
  return ran;
}

std::vector<Nemotron3ChunkResult> Nemotron3Diarizer::processBufferedAudio() {
  return runStream(false);
}

bool Nemotron3Diarizer::processBufferedAudio(Nemotron3ChunkResult& frames) {
  return runStream(false, frames);
}

std::vector<Nemotron3ChunkResult> Nemotron3Diarizer::finishStream() {
  if (pendingError_) std::rethrow_exception(std::exchange(pendingError_, nullptr));
  if (streamFinished_) return {};
  streamFinished_ = true;
  return runStream(true);
}

bool Nemotron3Diarizer::finishStream(Nemotron3ChunkResult& frames) {
  if (pendingError_) std::rethrow_exception(std::exchange(pendingError_, nullptr));
  if (streamFinished_) return false;
  streamFinished_ = true;
  return runStream(true, frames);
}

void Nemotron3Diarizer::reset() {
  state_ = Nemotron3StreamingState(config_);
  frontend_.reset();
  streamFinished_ = false;
  streamedFrameCount_ = 0;
  pendingError_ = nullptr;
}

Nemotron3Diarizer::Result Nemotron3Diarizer::processComplete(
    std::span<const float> samples, const std::optional<std::vector<bool>>& speechMask) {
  reset();
  PipelineProfile profile;
  const auto started = std::chrono::steady_clock::now();
  auto lap = started;
  const auto features = nemotron3WholeRecordingFeatures(config_, samples);
  profile.melSeconds = nemotron3SecondsSince(lap);

  const std::int64_t S = config_.numSpeakers;
  const std::int64_t sub = config_.subsamplingFactor;
  const std::int64_t frameCount = features.melLength;
  std::vector<float> output;
  output.reserve(static_cast<std::size_t>(S * frameCount));
  Nemotron3FeatureLoader loader(config_, features.mel, features.melLength, features.numFrames);
  std::int64_t coreStart = 0;
  while (true) {
    nemotron3SecondsSince(lap);
    auto chunk = loader.next();
    profile.chunkSliceSeconds += nemotron3SecondsSince(lap);
    if (!chunk) break;
    const std::int64_t coreEnd = std::min(frameCount, coreStart + sub * config_.chunkLen);
    bool speech = true;
    if (speechMask) {
      const auto maskEnd =
          std::min<std::int64_t>(static_cast<std::int64_t>(speechMask->size()), coreEnd);
      speech = false;
      for (std::int64_t frame = coreStart; frame < maskEnd && !speech; ++frame) {
        speech = (*speechMask)[static_cast<std::size_t>(frame)];
      }
    }
    coreStart = coreEnd;
    if (!speech) {
      // The frames the model would have given, as the state update counts them.
      const std::int64_t encLength = (chunk->length + sub - 1) / sub;
      const std::int64_t lc = (chunk->leftOffset + sub / 2) / sub;
      const std::int64_t rc = (chunk->rightOffset + sub - 1) / sub;
      const std::int64_t valid =
          std::min(std::max<std::int64_t>(encLength - lc, 0), config_.chunkEncFrames() - lc - rc);
      output.resize(output.size() + static_cast<std::size_t>(valid * config_.upsampleFactor * S),
                    0.0f);
      ++profile.skippedChunks;
      continue;
    }
    runModel(chunk->features, chunk->length);
    profile.inferenceSeconds += nemotron3SecondsSince(lap);
    profile.inputPrepSeconds += output_.inputPrepSeconds;
    profile.predictSeconds += output_.predictSeconds;
    profile.readbackSeconds += output_.readbackSeconds;
    updateState(chunk->leftOffset, chunk->rightOffset);
    profile.stateUpdateSeconds += nemotron3SecondsSince(lap);
    output.insert(output.end(), chunkResult_.probabilities.begin(),
                  chunkResult_.probabilities.end());
    profile.outputAppendSeconds += nemotron3SecondsSince(lap);
    ++profile.chunkCount;
  }

  Result result;
  result.frameCount = std::min(static_cast<std::int64_t>(output.size()) / S, features.numFrames);
  output.resize(static_cast<std::size_t>(result.frameCount * S));
  result.probabilities = std::move(output);
  profile.totalSeconds =
      std::chrono::duration<double>(std::chrono::steady_clock::now() - started).count();
  lastProfile_ = profile;
  return result;
}

std::vector<Nemotron3Segment> Nemotron3Diarizer::segments(std::span<const float> probabilities,
                                                          std::int64_t frameCount,
                                                          std::int64_t numSpeakers, float threshold,
                                                          float frameSeconds,
                                                          float minDurationSeconds) {
  std::vector<Nemotron3Segment> found;
  for (std::int64_t speaker = 0; speaker < numSpeakers; ++speaker) {
    std::optional<std::int64_t> start;
    for (std::int64_t position = 0; position <= frameCount; ++position) {
      const bool active =
          position < frameCount &&
          probabilities[static_cast<std::size_t>(position * numSpeakers + speaker)] > threshold;
      if (active) {
        if (!start) start = position;
        continue;
      }
      if (!start) continue;
      if (static_cast<float>(position - *start) * frameSeconds >= minDurationSeconds) {
        found.push_back({speaker, static_cast<float>(*start) * frameSeconds,
                         static_cast<float>(position) * frameSeconds});
      }
      start.reset();
    }
  }
  std::stable_sort(found.begin(), found.end(),
                   [](const auto& a, const auto& b) { return a.startSeconds < b.startSeconds; });
  return found;
}

}  // namespace corvane
