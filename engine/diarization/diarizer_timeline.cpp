#include "engine/diarization/diarizer_timeline.h"

#include <cmath>
#include <limits>
#include <stdexcept>
#include <utility>

namespace corvane {
namespace {

const DiarizerTimelineConfig& checkedTimelineConfig(const DiarizerTimelineConfig& config) {
  // Every update divides by the slot count and every frame conversion by the frame length; a
  // negative pad or minimum would turn the detector's bounds inside out.
  if (config.numSpeakers < 1) {
    throw std::invalid_argument("a diarizer timeline needs at least one speaker slot");
  }
  if (!std::isfinite(config.frameDurationSeconds) || config.frameDurationSeconds <= 0.0f) {
    throw std::invalid_argument("a diarizer timeline needs a positive, finite frame length");
  }
  if (config.onsetPadFrames < 0 || config.offsetPadFrames < 0 || config.minFramesOn < 0 ||
      config.minFramesOff < 0 || config.maxStoredFrames.value_or(0) < 0) {
    throw std::invalid_argument(
        "a diarizer timeline's pads, minimum lengths and stored-frame limit cannot be negative");
  }
  return config;
}

std::int64_t wholeFrames(std::size_t valueCount, std::int64_t numSpeakers) {
  return static_cast<std::int64_t>(valueCount) / numSpeakers;
}

}  // namespace

DiarizerTimeline::DiarizerTimeline(DiarizerTimelineConfig config)
    : config_(checkedTimelineConfig(config)),
      scratches_(static_cast<std::size_t>(config_.numSpeakers)) {}

DiarizerTimeline::DiarizerTimeline(DiarizerTimelineConfig config,
                                   std::span<const float> finalizedPredictions,
                                   std::span<const float> tentativePredictions, bool finalize)
    : DiarizerTimeline(std::move(config)) {
  rebuild(finalizedPredictions, tentativePredictions, false, finalize);
}

DiarizerTimeline::DiarizerTimeline(DiarizerTimelineConfig config,
                                   std::span<const float> predictions, bool finalize)
    : DiarizerTimeline(std::move(config), predictions, std::span<const float>(), finalize) {}

std::vector<float> DiarizerTimeline::finalizedPredictions() const {
  std::lock_guard guard(lock_);
  const std::span<const float> stored = storedFinalized();
  return std::vector<float>(stored.begin(), stored.end());
}

std::vector<float> DiarizerTimeline::tentativePredictions() const {
  std::lock_guard guard(lock_);
  return tentative_;
}

std::int64_t DiarizerTimeline::numFinalizedFrames() const {
  std::lock_guard guard(lock_);
  return finalizedCursorFrame_;
}

std::int64_t DiarizerTimeline::numTentativeFrames() const {
  std::lock_guard guard(lock_);
  return wholeFrames(tentative_.size(), config_.numSpeakers);
}

std::int64_t DiarizerTimeline::numFrames() const {
  std::lock_guard guard(lock_);
  return finalizedCursorFrame_ + wholeFrames(tentative_.size(), config_.numSpeakers);
}

DiarizerTimeline::SpeakerMap DiarizerTimeline::speakers() const {
  std::lock_guard guard(lock_);
  return speakers_;
}

bool DiarizerTimeline::hasSegments() const {
  std::lock_guard guard(lock_);
  for (const auto& entry : speakers_) {
    if (entry.second->hasSegments()) return true;
  }
  return false;
}

float DiarizerTimeline::finalizedDuration() const {
  return static_cast<float>(numFinalizedFrames()) * config_.frameDurationSeconds;
}

float DiarizerTimeline::tentativeDuration() const {
  return static_cast<float>(numTentativeFrames()) * config_.frameDurationSeconds;
}

float DiarizerTimeline::duration() const {
  return static_cast<float>(numFrames()) * config_.frameDurationSeconds;
}

DiarizerTimelineUpdate DiarizerTimeline::addPredictions(
    std::span<const float> finalizedPredictions, std::span<const float> tentativePredictions) {
  DiarizerTimelineUpdate update;
  addPredictions(finalizedPredictions, tentativePredictions, update);
  return update;
}

void DiarizerTimeline::addPredictions(std::span<const float> finalizedPredictions,
                                      std::span<const float> tentativePredictions,
                                      DiarizerTimelineUpdate& update) {
  withLock([&](Locked& locked) {
    locked.validatePredictions(finalizedPredictions, tentativePredictions);
    DiarizerChunkResult& chunk = update.chunkResult;
    chunk.startFrame = finalizedCursorFrame_;
    chunk.finalizedFrameCount = wholeFrames(finalizedPredictions.size(), config_.numSpeakers);
    chunk.tentativeFrameCount = wholeFrames(tentativePredictions.size(), config_.numSpeakers);
    locked.applyBlocks(finalizedPredictions, tentativePredictions, update);
    chunk.finalizedPredictions.assign(finalizedPredictions.begin(), finalizedPredictions.end());
    chunk.tentativePredictions.assign(tentativePredictions.begin(), tentativePredictions.end());
  });
}

DiarizerTimelineUpdate DiarizerTimeline::addChunk(const DiarizerChunkResult& chunk) {
  return withLock([&](Locked& locked) { return locked.applyChunk(chunk); });
}

void DiarizerTimeline::finalize() {
  withLock([](Locked& locked) { locked.finalizeUnlocked(); });
}

void DiarizerTimeline::reset(bool keepingSpeakers) {
  withLock([&](Locked& locked) { locked.resetUnlocked(keepingSpeakers); });
}

void DiarizerTimeline::resetKeepingSpeakers(
    const std::function<bool(const DiarizerSpeaker&)>& predicate) {
  withLock([&](Locked& locked) {
    locked.clearSession();
    for (auto entry = speakers_.begin(); entry != speakers_.end();) {
      if (predicate(*entry->second)) {
        entry->second->clearSegments();
        ++entry;
      } else {
        entry = speakers_.erase(entry);
      }
    }
  });
}

DiarizerTimelineUpdate DiarizerTimeline::rebuild(std::span<const float> finalizedPredictions,
                                                 std::span<const float> tentativePredictions,
                                                 bool keepingSpeakers, bool finalize) {
  return withLock([&](Locked& locked) {
    return locked.rebuild(finalizedPredictions, tentativePredictions, keepingSpeakers, finalize);
  });
}

float DiarizerTimeline::finalizedProbability(std::int64_t speakerIndex, std::int64_t frame) const {
  std::lock_guard guard(lock_);
  const std::span<const float> stored = storedFinalized();
  const std::int64_t storedFrames = wholeFrames(stored.size(), config_.numSpeakers);
  // Bounds first, so a far-off frame cannot overflow the position arithmetic.
  if (speakerIndex < 0 || speakerIndex >= config_.numSpeakers || frame >= finalizedCursorFrame_ ||
      frame < finalizedCursorFrame_ - storedFrames) {
    return std::numeric_limits<float>::quiet_NaN();
  }
  const std::int64_t row = storedFrames - (finalizedCursorFrame_ - frame);
  return stored[static_cast<std::size_t>(row * config_.numSpeakers + speakerIndex)];
}

float DiarizerTimeline::tentativeProbability(std::int64_t speakerIndex, std::int64_t frame) const {
  std::lock_guard guard(lock_);
  const std::int64_t tentativeFrames = wholeFrames(tentative_.size(), config_.numSpeakers);
  if (speakerIndex < 0 || speakerIndex >= config_.numSpeakers || frame < finalizedCursorFrame_ ||
      frame - finalizedCursorFrame_ >= tentativeFrames) {
    return std::numeric_limits<float>::quiet_NaN();
  }
  const std::int64_t row = frame - finalizedCursorFrame_;
  return tentative_[static_cast<std::size_t>(row * config_.numSpeakers + speakerIndex)];
}

std::int64_t DiarizerTimeline::Locked::numTentativeFrames() const {
  return wholeFrames(timeline_.tentative_.size(), timeline_.config_.numSpeakers);
}

bool DiarizerTimeline::Locked::hasSegments() const {
  for (const auto& entry : timeline_.speakers_) {
    if (entry.second->hasSegments()) return true;
  }
  return false;
}

DiarizerTimelineUpdate DiarizerTimeline::Locked::applyChunk(const DiarizerChunkResult& chunk) {
  DiarizerTimelineUpdate update;
  applyChunk(chunk, update);
  return update;
}

void DiarizerTimeline::Locked::applyChunk(const DiarizerChunkResult& chunk,
                                          DiarizerTimelineUpdate& update) {
  validatePredictions(chunk.finalizedPredictions, chunk.tentativePredictions);
  // Frames are numbered from the lists, so a count that disagrees with its list would shift
  // every later segment without a trace.
  const std::int64_t numSpeakers = timeline_.config_.numSpeakers;
  if (chunk.finalizedFrameCount != wholeFrames(chunk.finalizedPredictions.size(), numSpeakers)) {
    throw DiarizerTimelineError(DiarizerTimelineErrorKind::misalignedFinalizedPredictions,
                                static_cast<std::int64_t>(chunk.finalizedPredictions.size()),
                                numSpeakers);
  }
  if (chunk.tentativeFrameCount != wholeFrames(chunk.tentativePredictions.size(), numSpeakers)) {
    throw DiarizerTimelineError(DiarizerTimelineErrorKind::misalignedTentativePredictions,
                                static_cast<std::int64_t>(chunk.tentativePredictions.size()),
                                numSpeakers);
  }
  applyBlocks(chunk.finalizedPredictions, chunk.tentativePredictions, update);
  if (&update.chunkResult != &chunk) update.chunkResult = chunk;
}

void DiarizerTimeline::Locked::applyBlocks(std::span<const float> finalizedPredictions,
                                           std::span<const float> tentativePredictions,
                                           DiarizerTimelineUpdate& update) {
  DiarizerTimeline& timeline = timeline_;
  if (timeline.config_.maxStoredFrames != 0) {
    timeline.finalized_.insert(timeline.finalized_.end(), finalizedPredictions.begin(),
                               finalizedPredictions.end());
    trimFinalizedPredictions();
  }
  timeline.tentative_.assign(tentativePredictions.begin(), tentativePredictions.end());
  for (const auto& entry : timeline.speakers_) entry.second->clearTentativeSegments(true);
  update.finalizedSegments.clear();
  update.tentativeSegments.clear();
  detectSegments(finalizedPredictions, true, false, update.finalizedSegments,
                 update.tentativeSegments);
  timeline.finalizedCursorFrame_ +=
      wholeFrames(finalizedPredictions.size(), timeline.config_.numSpeakers);
  detectSegments(tentativePredictions, false, true, update.finalizedSegments,
                 update.tentativeSegments);
}

void DiarizerTimeline::Locked::finalizeUnlocked() {
  DiarizerTimeline& timeline = timeline_;
  if (timeline.config_.maxStoredFrames != 0) {
    timeline.finalized_.insert(timeline.finalized_.end(), timeline.tentative_.begin(),
                               timeline.tentative_.end());
  }
  timeline.finalizedCursorFrame_ += numTentativeFrames();
  timeline.tentative_.clear();
  for (const auto& entry : timeline.speakers_) entry.second->finalizeSegments();
  trimFinalizedPredictions();
  // The open segments were just made final with the tentative ones; left open, the next block
  // would emit them a second time.
  timeline.scratches_.assign(timeline.scratches_.size(), SegmentScratch{});
}

void DiarizerTimeline::Locked::clearSession() {
  DiarizerTimeline& timeline = timeline_;
  timeline.finalized_.clear();
  timeline.finalizedFront_ = 0;
  timeline.tentative_.clear();
  timeline.finalizedCursorFrame_ = 0;
  timeline.scratches_.assign(timeline.scratches_.size(), SegmentScratch{});
}

void DiarizerTimeline::Locked::resetUnlocked(bool keepingSpeakers) {
  clearSession();
  if (keepingSpeakers) {
    for (const auto& entry : timeline_.speakers_) entry.second->clearSegments();
  } else {
    timeline_.speakers_.clear();
  }
}

DiarizerTimelineUpdate DiarizerTimeline::Locked::rebuild(
    std::span<const float> finalizedPredictions, std::span<const float> tentativePredictions,
    bool keepingSpeakers, bool finalize) {
  validatePredictions(finalizedPredictions, tentativePredictions);
  DiarizerTimeline& timeline = timeline_;
  const std::int64_t numSpeakers = timeline.config_.numSpeakers;
  DiarizerTimelineUpdate update;
  update.chunkResult = DiarizerChunkResult(
      0, std::vector<float>(finalizedPredictions.begin(), finalizedPredictions.end()),
      wholeFrames(finalizedPredictions.size(), numSpeakers),
      std::vector<float>(tentativePredictions.begin(), tentativePredictions.end()),
      wholeFrames(tentativePredictions.size(), numSpeakers));
  resetUnlocked(keepingSpeakers);
  timeline.finalized_ = update.chunkResult.finalizedPredictions;
  timeline.tentative_ = update.chunkResult.tentativePredictions;
  const DiarizerChunkResult& chunk = update.chunkResult;
  detectSegments(chunk.finalizedPredictions, true, false, update.finalizedSegments,
                 update.tentativeSegments);
  timeline.finalizedCursorFrame_ = chunk.finalizedFrameCount;
  detectSegments(chunk.tentativePredictions, false, true, update.finalizedSegments,
                 update.tentativeSegments);
  if (finalize) {
    finalizeUnlocked();
  } else {
    trimFinalizedPredictions();
  }
  return update;
}

void DiarizerTimeline::Locked::trimFinalizedPredictions() {
  DiarizerTimeline& timeline = timeline_;
  if (!timeline.config_.maxStoredFrames) return;
  const auto limit =
      static_cast<std::size_t>(*timeline.config_.maxStoredFrames * timeline.config_.numSpeakers);
  std::vector<float>& values = timeline.finalized_;
  const std::size_t stored = values.size() - timeline.finalizedFront_;
  if (stored > limit) timeline.finalizedFront_ += stored - limit;
  if (timeline.finalizedFront_ > 0 &&
      timeline.finalizedFront_ >= values.size() - timeline.finalizedFront_) {
    values.erase(values.begin(),
                 values.begin() + static_cast<std::ptrdiff_t>(timeline.finalizedFront_));
    timeline.finalizedFront_ = 0;
  }
}

void DiarizerTimeline::validatePredictions(std::span<const float> finalizedPredictions,
                                           std::span<const float> tentativePredictions) const {
  const std::int64_t numSpeakers = config_.numSpeakers;
  const auto misaligned = [numSpeakers](std::span<const float> values) {
    return static_cast<std::int64_t>(values.size()) % numSpeakers != 0;
  };
  if (misaligned(finalizedPredictions)) {
    throw DiarizerTimelineError(DiarizerTimelineErrorKind::misalignedFinalizedPredictions,
                                static_cast<std::int64_t>(finalizedPredictions.size()),
                                numSpeakers);
  }
  if (misaligned(tentativePredictions)) {
    throw DiarizerTimelineError(DiarizerTimelineErrorKind::misalignedTentativePredictions,
                                static_cast<std::int64_t>(tentativePredictions.size()),
                                numSpeakers);
  }
}

}  // namespace corvane
